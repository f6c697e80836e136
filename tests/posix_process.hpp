#pragma once

// Starting the built program on a POSIX host: descriptors, children and their
// environment, for runs on pipes and on a pseudo-terminal.

#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sweep::testing {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset();

 private:
  int fd_ = -1;
};

// A started program; one that is still running when this goes away is killed
// (a job's leader, and the program with it).
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }

  // The wait status, once the program has ended; nothing while it runs.
  std::optional<int> poll();
  std::optional<int> wait_until(Clock::time_point deadline);

 private:
  pid_t pid_;
  std::optional<int> status_;
};

// A pseudo-terminal: the master side, where a test types and reads what the
// terminal shows, and the slave, the program's side. Neither is inherited by a
// program started; it gets the slave as the streams it is given.
struct PseudoTerminal {
  Fd master, slave;
};

// A new pseudo-terminal whose window is `columns` wide (0: a width not known)
// and 24 rows high. Throws where the system has none to give.
PseudoTerminal open_terminal(unsigned short columns = 0);

// How the program is started on a terminal: on one it shares with the runner;
// leading a new session whose controlling terminal is the first of in, err and
// out that is a terminal, as in a login; or as a shell with job control runs
// it: a session leader that owns that terminal starts it in a process group of
// its own, in the foreground (job) or not (background), and waits for it,
// ending as it ended. Only such a job can be stopped: the stop signals are
// discarded for a session leader's group, which no one controls.
enum class Session { shared, own_terminal, job, background };

// What the program starts with: limits on its address space (large allocations
// fail) and on its stack (deep calls fail), a signal it starts ignoring, and its
// arguments after its name.
struct Conditions {
  rlim_t address_space = RLIM_INFINITY;
  rlim_t stack = RLIM_INFINITY;
  int ignored_signal = 0;
  std::vector<std::string> arguments{};
};

// Starts the program with exactly the given environment (and, when it is built
// with AddressSanitizer, the sanitizer's options) and standard streams, and no
// core dump. Returns the pid to wait for; `program`, where given, gets the
// program's own (the same but for a job, where the leader is waited for). What
// it starts is killed when the calling thread ends, and a job's program when its
// leader does.
pid_t start(std::vector<std::string> env, int in, int out, int err, Session session,
            Conditions conditions = {}, pid_t* program = nullptr);

// The environment of a run: the locale, or the given variables, and LOCPATH
// when locales are looked up somewhere of our own, so that the program finds
// the locales this test found.
std::vector<std::string> environment(const char* locale);
std::vector<std::string> environment(std::vector<std::string> variables);

// "exit 0", "signal 2": how a wait status says the program ended.
std::string how_ended(int status);

bool locale_installed(const char* name);

// The system's text for an error number under a locale, as a program there gets it.
std::string system_reason(int errnum, const char* locale);

// Text from one character set in another, by the system's converter (to may
// ask for "//TRANSLIT"); throws where it cannot be converted.
std::string converted(std::string_view text, const char* to, const char* from);

// Reads what the terminal whose master side is fd shows, appending it to shown,
// until done(shown) holds, the program's side closes, or the deadline passes.
// Returns whether done holds.
template <class Done>
bool read_terminal_until(int fd, std::string& shown, Done done,
                         std::chrono::steady_clock::time_point deadline) {
  while (!done(std::string_view(shown))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done(std::string_view(shown));
    shown.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

// The state letter of a process, as /proc shows it: 'S' sleeping, 'T' stopped.
char process_state(pid_t pid);

}  // namespace sweep::testing
