#pragma once

#include "host/host.hpp"

namespace sweep::host {

// The console of a Windows host: the C runtime's descriptors 0, 1 and 2.
//   Locale: "Russian".
//   Encoding: a console window gets the texts through its wide-character
//     interface, whatever its code page; files and pipes get the Windows-1251
//     bytes, with the runtime's text mode turning each line break into CR LF.
//   Numbers: at least three exponent digits, as the host's own streams write them.
//   Pause: the command processor's "pause", always.
class WindowsHost final : public Host {
 public:
  WindowsHost() = default;
  WindowsHost(const WindowsHost&) = delete;
  WindowsHost& operator=(const WindowsHost&) = delete;

  void set_locale() override;
  io::Input& input() override { return in_; }
  io::Output& output() override { return out_; }
  io::Output& errors() override { return err_; }
  int exponent_digits() override { return 3; }
  bool shows_progress() override;
  bool memory_holds(std::uint64_t bytes) override;
  std::string typed_text(std::string_view typed) override;
  bool pause(std::string_view prompt, io::Output& out) override;

 private:
  class FdInput final : public io::Input {
   public:
    std::ptrdiff_t read(std::span<char> into) override;
  };

  class FdOutput final : public io::Output {
   public:
    explicit FdOutput(int fd) : fd_(fd) {}
    bool write(std::string_view bytes) override;

   private:
    int fd_;
  };

  FdInput in_;
  FdOutput out_{1};
  FdOutput err_{2};
};

}  // namespace sweep::host
