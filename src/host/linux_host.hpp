#pragma once

#include <array>
#include <string>
#include <string_view>

#include "host/host.hpp"
#include "host/linux_charset.hpp"
#include "host/linux_files.hpp"
#include "host/linux_streams.hpp"
#include "host/linux_terminal.hpp"

namespace sweep::host {

// The console of a Linux host: file descriptors 0, 1 and 2.
//   Locale: the user's, from the environment (setlocale(LC_ALL, ""); where one
//     category cannot be loaded, LC_CTYPE and LC_MESSAGES each on its own).
//   Encoding: the texts go out in the character set of LC_CTYPE (UTF-8 when
//     that set holds no Cyrillic, or it cannot be loaded), to a terminal, a file
//     and a pipe alike; under a Windows-1251 locale they are the bytes they are
//     held in. Typed bytes are taken to be in that same set, wherever they come
//     from, or UTF-8 when the input begins with a UTF-8 byte-order mark. The
//     system's texts (its reasons for a failed read or write) come in the
//     locale's own set, and go out in the texts' set, converted where that is
//     another.
//   Progress: on the terminal of standard error, when standard output goes to a
//     file or a device other than a terminal: not to a pipe or a socket, whose
//     reader may well write to the same terminal.
//   Cores: those of the process's affinity mask (a container or `taskset` may
//     allow fewer than the machine has).
//   File operand: read as redirected input is; a directory is refused when
//     it is opened.
//   Whole file: a new file in the same folder, renamed over path once
//     flushed; removed by a signal that ends the process (linux_files.hpp).
//   Pause: with a terminal on standard input, the prompt and a wait for one key;
//     the prompt goes to standard output, and to standard error as well where
//     standard output is no terminal. None when the input is the file
//     operand's, which nobody types.
class LinuxHost final : public Host {
 public:
  LinuxHost() = default;
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  void set_locale() override;
  std::string_view locale_fallback() override { return fallback_; }
  io::Input& input() override { return in_; }
  io::Output& output() override { return out_; }
  io::Output& errors() override { return err_; }
  int exponent_digits() override { return 2; }
  ProgressLine* progress_line() override;
  bool memory_holds(std::uint64_t bytes) override;
  std::uint64_t address_space_with(std::uint64_t more) override;
  unsigned cores() override;
  // Up to 16 workers and the writer: beyond, a worker adds nothing a run can
  // use (README's table by worker count).
  unsigned max_threads() override { return 17; }
  // The whole budget: this host takes little beside it, and less would make
  // the threaded solve slower (README's Performance section).
  std::uint64_t storage() override;
  bool interactive_input() override;
  bool open_problem(const char* path, int& failure) override;
  const char* problem() override { return problem_; }
  io::Output* create_whole_file(const char* path, int& failure) override {
    return whole_.create(path, failure);
  }
  bool commit_whole_file(int& failure) override { return whole_.commit(failure); }
  void discard_whole_file() override { whole_.discard(); }
  bool output_is_terminal() override;
  void input_began(bool utf8_marked) override;
  std::string typed_text(std::string_view typed) override { return typed_(typed); }
  // In the locale's set, whatever the input began with.
  std::string argument_text(std::string_view argument) override { return typed_in_set_(argument); }
  std::string error_text(int failure) override;
  bool pause(std::string_view prompt, io::Output& out) override;

 private:
  // Sets the conversions to and from the set the texts go out in; false where
  // one could not be opened.
  bool use_texts_charset(const char* charset);

  FdInput in_;
  FdOutput out_{1};
  FdOutput err_{2};
  TerminalLine line_{err_};
  Windows1251Reader typed_;         // from the set the texts go out in
  Windows1251Reader typed_in_set_;  // the same, kept when the input is marked as UTF-8
  // The locale's set, which the system's texts come in, when the texts go out
  // in another (UTF-8); empty when they go out in that set, or it is ASCII.
  std::array<char, 64> system_set_{};
  std::string_view fallback_;
  const char* problem_ = nullptr;  // the file input() reads in place of standard input
  WholeFile whole_;
  // What setlocale mapped, and whether LC_CTYPE failed; where it failed for lack
  // of room, what the locale would map (see address_space_with).
  std::uint64_t locale_mapped_ = 0;
  bool locale_failed_ = false;
  std::uint64_t locale_left_out() const;
};

}  // namespace sweep::host
