#include "host/linux_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "host/linux_signals.hpp"
#include "host/linux_streams.hpp"

namespace sweep::host {

namespace {

// The signals whose default action ends the process that a user, another
// program or a limit sends (not the faults of the program's own code).
constexpr std::array<int, 10> kEnding{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                      SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

// The new file's name, for the handlers (see the header), and the path it
// takes the place of.
std::array<char, PATH_MAX> temp_name{};
std::array<char, PATH_MAX> final_name{};
std::atomic<bool> temp_exists{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a handler");

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEnding)
    sigaddset(&set, sig);
  return set;
}

// The end step, and so, through end_by, every handler of ours that ends the
// process. Async-signal-safe.
void remove_temp() {
  if (temp_exists.exchange(false)) unlink(temp_name.data());
}

void on_ending(int sig) {
  end_by(sig);
}

void handle_ending(bool on) {
  const sigset_t mask = ending_signals();
  for (const int sig : kEnding) {
    if (!on) {
      restore_signal(sig, on_ending);
    } else if (by_default(sig)) {
      handle_signal(sig, on_ending, mask, WhenIgnored::stays, Placed::under);
    }
  }
  set_end_step(on ? remove_temp : nullptr);
}

// Six characters of a name, from the process, the clock and a count, in the
// portable set of file names.
void fill_suffix(char* at) {
  static std::uint64_t count = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t bits =
      (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
      (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (++count * 0x9E3779B97F4A7C15);
  bits *= 0xBF58476D1CE4E5B9;
  constexpr std::string_view kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 6; ++i) {
    at[i] = kChars[(bits >> 40) % kChars.size()];
    bits *= 0x94D049BB133111EB;
    bits ^= bits >> 31;
  }
}

// The longest name the new file's leaf takes of path's: with ".", "." and
// the suffix it stays within the 255 bytes a name may have on the usual
// file systems.
constexpr std::size_t kLeafKept = 255 - 8;

}  // namespace

bool FileOutput::write(std::string_view bytes) {
  if (failure_ != 0) return false;
  if (write_all(fd_, bytes)) return true;
  failure_ = errno != 0 ? errno : EIO;
  return false;
}

io::Output* WholeFile::create(const char* path, int& failure) {
  assert(!open_ && "one whole file at a time");
  // A device, a pipe or a socket, whatever link leads to it, is written as it is.
  struct stat target {};
  if (stat(path, &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))
    return open_direct(path, failure);
  // The file a link names takes the new file's place, not the link.
  std::array<char, PATH_MAX> resolved{};
  struct stat link {};
  if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
    if (realpath(path, resolved.data()) == nullptr) {
      failure = errno;
      return nullptr;
    }
    path = resolved.data();
  }
  const std::string_view whole = path;
  const std::size_t slash = whole.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view{} : whole.substr(0, slash + 1);
  const std::string_view leaf = whole.substr(folder.size());
  // What open would say of path (a folder missing or not one, a name too
  // long) before the run's work, and of a directory, which the rename would
  // not replace.
  struct stat there {};
  if (stat(path, &there) == 0) {
    if (S_ISDIR(there.st_mode)) {
      failure = EISDIR;
      return nullptr;
    }
  } else if (errno != ENOENT || leaf.empty()) {
    failure = errno;
    return nullptr;
  }
  const std::string_view kept = leaf.substr(0, kLeafKept);
  if (folder.size() + kept.size() + 9 > temp_name.size() || whole.size() >= final_name.size()) {
    failure = ENAMETOOLONG;
    return nullptr;
  }

  const SignalsHeld held(ending_signals());
  char* at = temp_name.data();
  at += folder.copy(at, folder.size());
  *at++ = '.';
  at += kept.copy(at, kept.size());
  *at++ = '.';
  char* const suffix = at;
  suffix[6] = '\0';
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    fill_suffix(suffix);
    fd = open(temp_name.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    failure = errno;
    return nullptr;
  }
  temp_exists = true;
  handle_ending(true);
  out_.fd_ = fd;
  out_.failure_ = 0;
  final_name[whole.copy(final_name.data(), whole.size())] = '\0';
  open_ = true;
  return &out_;
}

// A device, a pipe or a socket: written as it is, nothing to rename or remove.
io::Output* WholeFile::open_direct(const char* path, int& failure) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    failure = errno;
    return nullptr;
  }
  out_.fd_ = fd;
  out_.failure_ = 0;
  direct_ = true;
  open_ = true;
  return &out_;
}

bool WholeFile::commit(int& failure) {
  assert(open_ && "a whole file was made");
  if (direct_) {
    int failed = out_.failure_;
    if (close(out_.fd_) != 0 && failed == 0) failed = errno;
    out_.fd_ = -1;
    direct_ = open_ = false;
    failure = failed;
    return failed == 0;
  }
  const SignalsHeld held(ending_signals());
  int failed = out_.failure_;
  // A file that cannot be flushed (EINVAL: its file system does not) is as
  // whole as it can be.
  if (failed == 0 && fsync(out_.fd_) != 0 && errno != EINVAL) failed = errno;
  // Closed whatever close says; an error it reports is the file's.
  if (close(out_.fd_) != 0 && failed == 0) failed = errno;
  out_.fd_ = -1;
  if (failed == 0 && rename(temp_name.data(), final_name.data()) != 0) failed = errno;
  if (failed != 0) unlink(temp_name.data());
  temp_exists = false;
  handle_ending(false);
  open_ = false;
  failure = failed;
  return failed == 0;
}

void WholeFile::discard() {
  if (!open_) return;
  if (direct_) {
    close(out_.fd_);
    out_.fd_ = -1;
    direct_ = open_ = false;
    return;
  }
  const SignalsHeld held(ending_signals());
  close(out_.fd_);
  out_.fd_ = -1;
  unlink(temp_name.data());
  temp_exists = false;
  handle_ending(false);
  open_ = false;
}

}  // namespace sweep::host
