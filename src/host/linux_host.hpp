#pragma once

#include <string>
#include <string_view>

#include "host/host.hpp"
#include "host/linux_charset.hpp"
#include "host/linux_streams.hpp"

namespace sweep::host {

// The console of a Linux host: file descriptors 0, 1 and 2.
//   Locale: the user's, from the environment (setlocale(LC_ALL, "")).
//   Encoding: the texts go out in the locale's character set (UTF-8 when that
//     set holds no Cyrillic), to a terminal, a file and a pipe alike; under a
//     Windows-1251 locale they are the bytes they are held in. Typed bytes are
//     taken to be in that same set, wherever they come from. The system's texts
//     (its reasons for a failed write) come in the locale's own set.
//   Pause: with a terminal on standard input, the prompt and a wait for one key.
class LinuxHost final : public Host {
 public:
  LinuxHost() = default;
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  void set_locale() override;
  io::Input& input() override { return in_; }
  io::Output& output() override { return out_; }
  io::Output& errors() override { return err_; }
  int exponent_digits() override { return 2; }
  bool shows_progress() override;
  bool memory_holds(std::uint64_t bytes) override;
  std::string typed_text(std::string_view typed) override { return typed_(typed); }
  std::string error_text(int failure) override;
  bool pause(std::string_view prompt, io::Output& out) override;

 private:
  FdInput in_;
  FdOutput out_{1};
  FdOutput err_{2};
  Windows1251Reader typed_;   // from the set the texts go out in
  Windows1251Reader system_;  // from the locale's set
};

}  // namespace sweep::host
