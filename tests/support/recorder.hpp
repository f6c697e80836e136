#pragma once

#include <string>
#include <string_view>

#include "io/stream.hpp"

namespace sweep::testing {

// An Output that keeps what it is given. From write number fail_from on
// (counting from 0), every write fails, with the reason `reason`; -1 means
// none does.
struct Recorder final : io::Output {
  bool write(std::string_view b) override {
    const bool failing = fail_from >= 0 && writes >= fail_from;
    ++writes;
    if (failing) {
      failed_with = reason;
      return false;
    }
    bytes += b;
    return true;
  }
  int failure() const override { return failed_with; }
  std::string bytes;
  int writes = 0;
  int fail_from = -1;
  int reason = 0;
  int failed_with = 0;
};

}  // namespace sweep::testing
