#include "host/linux_host.hpp"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>

#include "format/windows1251.hpp"

namespace sweep::host {

void LinuxHost::set_locale() {
  // Not thread-safe, and need not be: this runs once, before any other thread exists.
  std::setlocale(LC_ALL, "");                     // NOLINT(concurrency-mt-unsafe)
  const char* locale_set = nl_langinfo(CODESET);  // NOLINT(concurrency-mt-unsafe)
  if (is_cp1251(locale_set)) {
    typed_in_ = Typed::windows1251;
    return;
  }
  const char* console_set = holds_cyrillic(locale_set) ? locale_set : "UTF-8";
  for (FdOutput* out : {&out_, &err_})
    if (isatty(out->fd())) out->convert_to(console_set);
  if (is_utf8(console_set)) return;
  // Every character of any set has a UTF-8 form: only bytes that are no
  // character of the console's set fail, and a failed one stays a byte that
  // is no UTF-8 either, to be shown as "?".
  from_console_ = Conversion("UTF-8", console_set);
  typed_in_ = from_console_ ? Typed::other : Typed::utf8;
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
  if (utf8_marked) typed_in_ = Typed::utf8;
}

std::string LinuxHost::typed_text(std::string_view typed) {
  switch (typed_in_) {
    case Typed::windows1251:
      return std::string(typed);
    case Typed::utf8:
      return format::utf8_to_windows1251(typed);
    case Typed::other:
      break;
  }
  std::string utf8;
  from_console_.convert(
      typed,
      [&utf8](std::string_view piece) {
        utf8 += piece;
        return true;
      },
      "\xFF");
  return format::utf8_to_windows1251(utf8);
}

bool LinuxHost::pause(std::string_view prompt, io::Output& out) {
  if (!isatty(STDIN_FILENO)) return true;  // no key can be pressed: a redirected run never hangs
  const bool shown = out.write(prompt);
  wait_for_key();
  return out.write("\n") && shown;
}

}  // namespace sweep::host
