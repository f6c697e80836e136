#include "host/linux_host.hpp"

#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/uio.h>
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

// The same for several pieces, handed to the system up to kBatch at a time.
bool write_all(int fd, std::span<const std::string_view> pieces) {
  constexpr std::size_t kBatch = 64;
  std::array<iovec, kBatch> iov;
  while (!pieces.empty()) {
    std::size_t count = 0, taken = 0;
    for (; taken < pieces.size() && count < kBatch; ++taken)
      if (!pieces[taken].empty())  // writev would say 0 for nothing but empty ones
        iov[count++] = {const_cast<char*>(pieces[taken].data()), pieces[taken].size()};
    pieces = pieces.subspan(taken);
    iovec* at = iov.data();
    iovec* const end = at + count;
    while (at != end) {
      const ssize_t n = ::writev(fd, at, static_cast<int>(end - at));
      if (n < 0 && may_retry(fd, POLLOUT)) continue;
      if (n <= 0) return false;
      // Past what was written: the whole pieces, then part of the next.
      auto done = static_cast<std::size_t>(n);
      for (; at != end && done >= at->iov_len; ++at)
        done -= at->iov_len;
      if (done > 0) {
        at->iov_base = static_cast<char*>(at->iov_base) + done;
        at->iov_len -= done;
      }
    }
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

// The pause and its signal handlers share these. The handlers make only
// async-signal-safe calls, and keep errno as they found it.
termios user_mode;                              // the terminal's mode before the pause
termios key_mode;                               // one key, no echo
volatile std::sig_atomic_t pausing = 0;         // the pause holds the terminal
std::array<struct sigaction, NSIG> previous{};  // the actions the pause replaced
std::array<bool, NSIG> replaced{};

// Only the foreground may set the terminal's mode: a process in the background
// would be stopped for it (SIGTTOU), or change the mode under another job.
bool in_foreground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void set_mode(const termios& mode, int when) {
  if (pausing != 0 && in_foreground()) tcsetattr(STDIN_FILENO, when, &mode);
}

// A signal whose default action ends the process: the user's mode first, then
// that action, so the process ends as the signal says.
void on_ending(int sig) {
  set_mode(user_mode, TCSANOW);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  raise(sig);  // blocked here; delivered when the handler returns
}

// Ctrl+Z, or the terminal read or set from the background: the user's mode
// for the shell while the process is stopped, the pause's mode once it goes on.
void on_stop(int sig) {
  const int saved_errno = errno;
  set_mode(user_mode, TCSANOW);
  struct sigaction ours {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, &ours);
  raise(sig);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);  // the process stops here until continued
  pthread_sigmask(SIG_BLOCK, &just, nullptr);
  sigaction(sig, &ours, nullptr);
  // The same for a process group with no shell to continue it, whose stop the
  // kernel discards: the pause goes on at once.
  set_mode(key_mode, TCSAFLUSH);
  errno = saved_errno;
}

// Continued (after a stop of any kind, SIGSTOP too): the pause's mode again,
// whatever the shell set meanwhile; keys typed before were not meant for it.
void on_continue(int) {
  const int saved_errno = errno;
  set_mode(key_mode, TCSAFLUSH);
  errno = saved_errno;
}

// What the pause does on a signal: nothing for those whose default is to do
// nothing, and for SIGKILL and SIGSTOP, which cannot be caught.
using Handler = void (*)(int);
Handler handler_for(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return nullptr;
    case SIGCONT:
      return on_continue;
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return on_stop;
    default:
      return on_ending;
  }
}

// One key press, without Enter and without echo. Every signal that would stop
// or end the process meanwhile gives the terminal the user's mode first, but
// one the process was started with ignored, which stays ignored.
void wait_for_key() {
  if (tcgetattr(STDIN_FILENO, &user_mode) != 0) return;
  key_mode = user_mode;
  key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  key_mode.c_cc[VMIN] = 1;
  key_mode.c_cc[VTIME] = 0;

  // The handlers are set and the mode changed with the signals held back, so
  // that none finds them half done.
  sigset_t handled;
  sigemptyset(&handled);
  for (int sig = 1; sig < NSIG; ++sig)
    if (handler_for(sig) != nullptr) sigaddset(&handled, sig);
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &handled, &mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    const auto i = static_cast<std::size_t>(sig);
    replaced[i] = false;
    const Handler handler = handler_for(sig);
    if (handler == nullptr || sigaction(sig, nullptr, &previous[i]) != 0) continue;
    if (previous[i].sa_handler == SIG_IGN && handler != on_continue) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    replaced[i] = sigaction(sig, &action, nullptr) == 0;  // some are the C library's own
  }
  pausing = 1;
  // Keys typed before the prompt don't count.
  const bool raw = tcsetattr(STDIN_FILENO, TCSAFLUSH, &key_mode) == 0;
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);

  if (raw) {
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && may_retry(STDIN_FILENO, POLLIN)) {
    }
  }

  pthread_sigmask(SIG_BLOCK, &handled, nullptr);
  if (raw && in_foreground()) {
    tcflush(STDIN_FILENO, TCIFLUSH);  // the rest of a key that sends several bytes
    tcsetattr(STDIN_FILENO, TCSANOW, &user_mode);
  }
  pausing = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    const auto i = static_cast<std::size_t>(sig);
    if (replaced[i]) sigaction(sig, &previous[i], nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);  // what came meanwhile, as it was before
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

bool LinuxHost::FdOutput::write_pieces(std::span<const std::string_view> pieces) {
  if (to_console_ == kNoConversion) return write_all(fd_, pieces);
  return io::Output::write_pieces(pieces);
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
