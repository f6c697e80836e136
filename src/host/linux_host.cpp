#include "host/linux_host.hpp"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <string_view>

#include "host/cores.hpp"
#include "host/linux_terminal.hpp"

namespace sweep::host {

void LinuxHost::set_locale() {
  // Not thread-safe, and need not be: this runs once, before any other thread exists.
  std::setlocale(LC_ALL, "");                     // NOLINT(concurrency-mt-unsafe)
  const char* locale_set = nl_langinfo(CODESET);  // NOLINT(concurrency-mt-unsafe)
  const char* texts_set = charset_for_texts(locale_set);
  for (FdOutput* out : {&out_, &err_})
    out->convert_to(texts_set);
  typed_ = Windows1251Reader(texts_set);

  system_set_.fill('\0');
  const std::string_view set = locale_set;
  if (std::strcmp(texts_set, locale_set) != 0 && set != "ANSI_X3.4-1968" &&
      set.size() < system_set_.size())
    set.copy(system_set_.data(), set.size());
}

unsigned LinuxHost::cores() {
  return std::max(1U, Cores::of_calling_thread().count());
}

ProgressLine* LinuxHost::progress_line() {
  struct stat out {};
  if (!isatty(STDERR_FILENO) || isatty(STDOUT_FILENO) || fstat(STDOUT_FILENO, &out) != 0 ||
      S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode))
    return nullptr;
  return &line_;
}

bool LinuxHost::memory_holds(std::uint64_t bytes) {
  // More than the machine has would be granted by overcommit and then end the
  // run in the out-of-memory killer, with no word to the user.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return true;  // unknown: the allocation decides
  return bytes <= static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

bool LinuxHost::interactive_input() {
  return isatty(STDIN_FILENO) != 0;
}

void LinuxHost::input_began(bool utf8_marked) {
  if (utf8_marked) typed_ = Windows1251Reader();  // UTF-8, whatever the locale
}

std::string LinuxHost::error_text(int failure) {
  // The GNU strerror_r, in the language of LC_MESSAGES and the set of LC_CTYPE;
  // its text may be one of its own rather than what it put in room.
  std::array<char, 256> room{};
  const std::string_view text = strerror_r(failure, room.data(), room.size());
  if (system_set_[0] == '\0') return std::string(text);
  // The texts go out in UTF-8, which has every character of any set.
  std::string utf8;
  const Conversion to_utf8("UTF-8", system_set_.data());
  if (!to_utf8) {
    for (const char c : text)
      utf8 += (static_cast<unsigned char>(c) & 0x80) == 0 ? c : '?';
    return utf8;
  }
  to_utf8.convert(text, [&utf8](std::string_view piece) {
    utf8 += piece;
    return true;
  });
  return utf8;
}

bool LinuxHost::pause(std::string_view prompt, io::Output& out) {
  if (!isatty(STDIN_FILENO)) return true;  // no key can be pressed: a redirected run never hangs
  const bool shown = out.write(prompt);
  wait_for_key();
  return out.write("\n") && shown;
}

}  // namespace sweep::host
