#include "host/linux_host.hpp"

#include <langinfo.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstring>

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
  system_ = Windows1251Reader(locale_set);
}

bool LinuxHost::shows_progress() {
  return isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO);
}

bool LinuxHost::memory_holds(std::uint64_t bytes) {
  // More than the machine has would be granted by overcommit and then end the
  // run in the out-of-memory killer, with no word to the user.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return true;  // unknown: the allocation decides
  return bytes <= static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::string LinuxHost::error_text(int failure) {
  // The GNU strerror_r, in the locale's language and set; its text may be one
  // of its own rather than what it put in room.
  std::array<char, 256> room{};
  return system_(strerror_r(failure, room.data(), room.size()));
}

bool LinuxHost::pause(std::string_view prompt, io::Output& out) {
  if (!isatty(STDIN_FILENO)) return true;  // no key can be pressed: a redirected run never hangs
  const bool shown = out.write(prompt);
  wait_for_key();
  return out.write("\n") && shown;
}

}  // namespace sweep::host
