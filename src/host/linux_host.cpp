#include "host/linux_host.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "host/cores.hpp"
#include "host/linux_terminal.hpp"

namespace sweep::host {

namespace {

// The address space the process has mapped, from the kernel's count of its
// pages; 0 when it cannot be read. Asks nothing of the heap.
std::uint64_t mapped_bytes() {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::array<char, 128> text{};
  const ssize_t n = read(fd, text.data(), text.size());
  close(fd);
  // The first field: the pages mapped.
  std::uint64_t pages = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::max<ssize_t>(n, 0)); ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    pages = pages * 10 + static_cast<unsigned>(text[i] - '0');
  }
  const long page_size = sysconf(_SC_PAGESIZE);
  return page_size > 0 ? pages * static_cast<std::uint64_t>(page_size) : 0;
}

// What a run on one thread maps after N is read beyond its storage: the page
// and header each of its blocks takes on top, the stack the solve grows, with
// room to spare for a heap that has to grow for them.
constexpr std::uint64_t kRestOfRun = std::uint64_t{256} << 10;

}  // namespace

void LinuxHost::set_locale() {
  // Not thread-safe, and need not be: this runs once, before any other thread exists.
  const std::uint64_t before = mapped_bytes();
  locale_failed_ = std::setlocale(LC_ALL, "") == nullptr;  // NOLINT(concurrency-mt-unsafe)
  const std::uint64_t after = mapped_bytes();
  locale_mapped_ = after > before ? after - before : 0;
  const char* locale_set = nl_langinfo(CODESET);  // NOLINT(concurrency-mt-unsafe)
  const char* texts_set = charset_for_texts(locale_set);
  for (FdOutput* out : {&out_, &err_})
    out->convert_to(texts_set);
  typed_ = Windows1251Reader(texts_set);
  system_ = Windows1251Reader(locale_set);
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

std::uint64_t LinuxHost::locale_left_out() const {
  // The C library maps its archive of locales whole for any locale but C and
  // POSIX (unless LOCPATH names where they are): where that could not be
  // mapped, the locale was not set, and a run that has room for it maps it.
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any other thread exists
  if (!locale_failed_ || std::getenv("LOCPATH") != nullptr) return 0;
  struct stat archive {};
  if (stat("/usr/lib/locale/locale-archive", &archive) != 0) return 0;
  const auto size = static_cast<std::uint64_t>(archive.st_size);
  return size > locale_mapped_ ? size : 0;
}

std::uint64_t LinuxHost::address_space_with(std::uint64_t more) {
  const std::uint64_t now = mapped_bytes();
  if (now == 0) return 0;
  return now + more + kRestOfRun + locale_left_out();
}

bool LinuxHost::interactive_input() {
  return isatty(STDIN_FILENO) != 0;
}

void LinuxHost::input_began(bool utf8_marked) {
  if (utf8_marked) typed_ = Windows1251Reader();  // UTF-8, whatever the locale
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
