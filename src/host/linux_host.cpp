#include "host/linux_host.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/linux_terminal.hpp"
#include "machine/cores.hpp"
#include "machine/memory.hpp"

namespace sweep::host {

namespace {

// The locale the environment names for LC_CTYPE, as setlocale takes it.
std::string_view ctype_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    // Not thread-safe, and need not be: nothing sets the environment.
    const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// Whether the texts go out in UTF-8 under a locale by its name: C's own (C,
// POSIX), or one whose name says UTF-8 (ru_RU.UTF-8, de_DE.utf8@euro).
bool names_utf8(std::string_view locale) {
  if (locale == "C" || locale == "POSIX") return true;
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view set = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
  return (set.size() == 5 && strncasecmp(set.data(), "UTF-8", 5) == 0) ||
         (set.size() == 4 && strncasecmp(set.data(), "UTF8", 4) == 0);
}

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
  bool ctype_loaded = std::setlocale(LC_ALL, "") != nullptr;  // NOLINT(concurrency-mt-unsafe)
  if (!ctype_loaded) {
    // One category that cannot be loaded fails them all and leaves each as it
    // was, C: the two the program uses are set each on its own, so that the
    // character set follows LC_CTYPE whatever the other categories are.
    ctype_loaded = std::setlocale(LC_CTYPE, "") != nullptr;  // NOLINT(concurrency-mt-unsafe)
    std::setlocale(LC_MESSAGES, "");                         // NOLINT(concurrency-mt-unsafe)
  }
  locale_failed_ = !ctype_loaded;
  const std::uint64_t after = mapped_bytes();
  locale_mapped_ = after > before ? after - before : 0;
  const char* locale_set = nl_langinfo(CODESET);  // NOLINT(concurrency-mt-unsafe)
  TextsCharset texts = charset_for_texts(locale_set);
  if (!use_texts_charset(texts.name)) {
    texts = {"UTF-8", true};
    use_texts_charset(texts.name);
  }
  const std::string_view locale_name = ctype_locale_name();
  // A locale that cannot be loaded (C's own, too, where memory is that short)
  // leaves C, whose texts go out in UTF-8: what was asked for, when the
  // locale's name says so.
  if (texts.fell_back || (!ctype_loaded && !names_utf8(locale_name))) fallback_ = locale_name;

  system_set_.fill('\0');
  const std::string_view set = locale_set;
  if (std::strcmp(texts.name, locale_set) != 0 && !is_ascii(locale_set) &&
      set.size() < system_set_.size())
    set.copy(system_set_.data(), set.size());
}

bool LinuxHost::use_texts_charset(const char* charset) {
  bool opened = out_.convert_to(charset);
  opened = err_.convert_to(charset) && opened;
  typed_ = Windows1251Reader(charset);
  typed_in_set_ = Windows1251Reader(charset);
  return opened && typed_.reads_its_set() && typed_in_set_.reads_its_set();
}

unsigned LinuxHost::cores() {
  return std::max(1U, machine::Cores::of_calling_thread().count());
}

std::uint64_t LinuxHost::storage() {
  return machine::kSolveStorage;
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
  return problem_ == nullptr && isatty(STDIN_FILENO) != 0;
}

bool LinuxHost::open_problem(const char* path, int& failure) {
  if (!in_.open(path)) {
    failure = errno;
    return false;
  }
  problem_ = path;
  return true;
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

bool LinuxHost::output_is_terminal() {
  return isatty(STDOUT_FILENO) != 0;
}

bool LinuxHost::pause(std::string_view prompt, io::Output& out) {
  // No key can be pressed, or none for this run: a redirected run never hangs,
  // nor one that read its file.
  if (problem_ != nullptr || !isatty(STDIN_FILENO)) return true;
  // Standard output keeps its bytes; the person who presses the key sees the
  // prompt on standard error where standard output goes elsewhere.
  const bool also = !output_is_terminal();
  const bool shown = out.write(prompt);
  if (also) err_.write(prompt);
  wait_for_key();
  if (also) err_.write("\n");
  return out.write("\n") && shown;
}

}  // namespace sweep::host
