#pragma once

#include <string>
#include <vector>

#include "host/host.hpp"
#include "host/windows_console_line.hpp"
#include "host/windows_files.hpp"
#include "host/windows_streams.hpp"

namespace sweep::host {

// The console of a Windows host: the C runtime's descriptors 0, 1 and 2.
//   Locale: "Russian".
//   Encoding: a console window gets the texts through its wide-character
//     interface, whatever its code page, and is read through it; files and pipes
//     get the Windows-1251 bytes, with the runtime's text mode turning each line
//     break into CR LF, and what comes from them is taken as Windows-1251
//     (as UTF-8 after a UTF-8 byte-order mark at the start).
//   Ctrl+Z ends the input, typed at a console or in a file or pipe, as the
//     runtime's text mode has it.
//   Numbers: at least three exponent digits, as the host's own streams write them.
//   Arguments: from the wide command line, so that each keeps every character
//     whatever the system's code page, as UTF-8; "/" begins an option as well as "-".
//   Progress: on the console of standard error when standard output is not a
//     console, fitted to the console window's width at each rewrite; Ctrl+C,
//     Ctrl+Break and the window's closing erase it before the process ends.
//   File operand: its name in UTF-8 (or the system's code page, where the
//     arguments are main's) opened by its wide characters, so that any name
//     opens; read as redirected input is.
//   Whole file: its name taken as the file operand's; a new file in the same
//     folder, written byte for byte, flushed and moved over path; removed by
//     Ctrl+C, Ctrl+Break and the window's closing (windows_files.hpp).
//   Pause: the command processor's "pause", also after a run from a file
//     operand (a file dropped on the program, whose window would close); but
//     where standard output is not a console, which would get the processor's
//     prompt in the console's code page after the texts, and the process has a
//     console, the prompt goes to that console (standard error's, or the
//     process's own) and the output gets nothing; a key pressed at the console
//     ends the wait, or with standard input redirected the processor's pause
//     reads it, as before.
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
  ProgressLine* progress_line() override;
  bool memory_holds(std::uint64_t bytes) override;
  // No limit on a process's address space is a user's to set here: a run is
  // short of memory when the system is, and no figure would help.
  std::uint64_t address_space_with(std::uint64_t) override { return 0; }
  unsigned cores() override;
  // Each thread costs most of a MiB of a 32-bit process's own: with eight
  // workers and the writer a run stays within machine::kRunMemory.
  unsigned max_threads() override { return 9; }
  // The process itself takes more here (about 14 MiB under wine), so its
  // solves take less than the budget: a run then peaks within
  // machine::kRunMemory (README's Performance section has the figures).
  std::uint64_t storage() override { return std::uint64_t{9} << 20; }
  bool interactive_input() override;
  bool open_problem(const char* path, int& failure) override;
  const char* problem() override { return problem_; }
  io::Output* create_whole_file(const char* path, int& failure) override;
  bool commit_whole_file(int& failure) override { return whole_.commit(failure); }
  void discard_whole_file() override { whole_.discard(); }
  bool output_is_terminal() override;
  // A console hands a line over once Enter has been pressed and echoed.
  bool reads_end_lines() override { return interactive_input(); }
  void input_began(bool utf8_marked) override;
  std::string typed_text(std::string_view typed) override;
  std::span<const char* const> arguments(std::span<const char* const> argv) override;
  std::string argument_text(std::string_view argument) override;
  bool slash_options() override { return true; }
  std::string error_text(int failure) override;
  bool pause(std::string_view prompt, io::Output& out) override;

 private:
  // path, an argument, as wide characters; 0, or the Windows error code of why not.
  int wide_path(const char* path, std::wstring& wide) const;

  FdInput in_;
  FdOutput out_{1};
  FdOutput err_{2};
  // The arguments taken from the wide command line, and a pointer to each.
  std::vector<std::string> arguments_;
  std::vector<const char*> argument_pointers_;
  bool utf8_arguments_ = false;  // else they are main's, in the system's code page
  ConsoleLine line_{err_};
  bool typed_utf8_ = false;        // typed bytes are UTF-8, not Windows-1251
  const char* problem_ = nullptr;  // the file input() reads in place of standard input
  WholeFile whole_;
};

}  // namespace sweep::host
