#include "host/linux_host.hpp"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <strings.h>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "format/windows1251.hpp"

namespace sweep::host {

namespace {

// Whether a failed read or write of fd may be tried again: it was interrupted
// by a signal, or fd is non-blocking (as another program may leave a shared
// pipe or terminal) and was not ready, in which case this waits until it is.
bool may_retry(int fd, short ready) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd p{fd, ready, 0};
  while (::poll(&p, 1, -1) < 0)
    if (errno != EINTR) return false;
  return true;  // ready, or hung up or in error, which the next call reports
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && may_retry(fd, POLLOUT)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Converts in through cd, handing the result to emit piece by piece. A byte
// that cannot be converted becomes `unconverted`.
template <class Emit>
bool convert(iconv_t cd, std::string_view in, Emit&& emit, std::string_view unconverted = "?") {
  std::array<char, 4096> chunk;
  char* src = const_cast<char*>(in.data());  // iconv's signature; it does not write there
  std::size_t left = in.size();
  while (left > 0) {
    char* dst = chunk.data();
    std::size_t room = chunk.size();
    const bool failed = iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1);
    const int why = errno;
    if (!emit(std::string_view(chunk.data(), static_cast<std::size_t>(dst - chunk.data()))))
      return false;
    if (failed && why != E2BIG) {  // EILSEQ, or EINVAL at a cut sequence
      if (!emit(unconverted)) return false;
      ++src;
      --left;
    }
  }
  return true;
}

// Whether a character set has the Cyrillic letters of the texts.
bool holds_cyrillic(const char* charset) {
  const iconv_t cd = iconv_open(charset, "CP1251");
  if (cd == kNoConversion) return false;
  std::array<char, 66> letters;
  for (std::size_t i = 0; i < 64; ++i)
    letters[i] = static_cast<char>(0xC0 + i);
  letters[64] = '\xA8';  // Ё
  letters[65] = '\xB8';  // ё
  std::array<char, 256> out;
  char* src = letters.data();
  std::size_t left = letters.size();
  char* dst = out.data();
  std::size_t room = out.size();
  const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok;
}

bool is_cp1251(const char* charset) {
  return strcasecmp(charset, "CP1251") == 0 || strcasecmp(charset, "WINDOWS-1251") == 0;
}

bool is_utf8(const char* charset) {
  return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
}

// The terminal mode to put back, also from a signal handler.
termios saved_mode;

void restore_and_reraise(int sig) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  std::signal(sig, SIG_DFL);
  std::raise(sig);  // delivered, with its default action, when the handler returns
}

// One key press, without Enter and without echo.
void wait_for_key() {
  if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
  termios raw = saved_mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  constexpr std::array kSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  std::array<struct sigaction, kSignals.size()> previous{};
  struct sigaction restore {};
  restore.sa_handler = restore_and_reraise;
  sigemptyset(&restore.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &previous[i]);
    if (previous[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &restore, nullptr);
  }

  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {  // keys typed before the prompt don't count
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && may_retry(STDIN_FILENO, POLLIN)) {
    }
    tcflush(STDIN_FILENO, TCIFLUSH);  // the rest of a key that sends several bytes
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    sigaction(kSignals[i], &previous[i], nullptr);
}

}  // namespace

std::ptrdiff_t LinuxHost::FdInput::read(std::span<char> into) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, into.data(), into.size());
    if (n >= 0) return n;
    if (!may_retry(STDIN_FILENO, POLLIN)) return -1;
  }
}

LinuxHost::FdOutput::~FdOutput() {
  if (to_console_ != kNoConversion) iconv_close(to_console_);
}

void LinuxHost::FdOutput::convert_to(const char* charset) {
  const std::string target = std::string(charset) + "//TRANSLIT";
  to_console_ = iconv_open(target.c_str(), "CP1251");
}

bool LinuxHost::FdOutput::write(std::string_view bytes) {
  if (to_console_ == kNoConversion) return write_all(fd_, bytes);
  return convert(to_console_, bytes,
                 [this](std::string_view piece) { return write_all(fd_, piece); });
}

LinuxHost::~LinuxHost() {
  if (from_console_ != kNoConversion) iconv_close(from_console_);
}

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
  from_console_ = iconv_open("UTF-8", console_set);
  typed_in_ = from_console_ == kNoConversion ? Typed::utf8 : Typed::other;
}

bool LinuxHost::memory_holds(std::uint64_t bytes) {
  // More than the machine has would be granted by overcommit and then end the
  // run in the out-of-memory killer, with no word to the user.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return true;  // unknown: the allocation decides
  return bytes <= static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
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
  convert(
      from_console_, typed,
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
