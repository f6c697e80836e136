#pragma once

#include <string>
#include <string_view>

#include "io/stream.hpp"

namespace sweep::testing {

// An Output that keeps what it is given. From write number fail_from on
// (counting from 0), every write fails; -1 means none does.
struct Recorder final : io::Output {
  bool write(std::string_view b) override {
    const bool failing = fail_from >= 0 && writes >= fail_from;
    ++writes;
    if (failing) return false;
    bytes += b;
    return true;
  }
  std::string bytes;
  int writes = 0;
  int fail_from = -1;
};

}  // namespace sweep::testing
