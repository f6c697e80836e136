#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "posix_process.hpp"
#include "program.hpp"
#include "sanitizers.hpp"

namespace sweep::testing {

using namespace std::chrono_literals;

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

PseudoTerminal open_terminal(unsigned short columns) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = 24;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  PseudoTerminal terminal{Fd(master), Fd(slave)};
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  return terminal;
}

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : '?';
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> Child::poll() {
  if (pid_ <= 0) return status_;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  pid_ = -1;
  status_ = status;
  return status_;
}

std::optional<int> Child::wait_until(Clock::time_point deadline) {
  for (;;) {
    if (auto status = poll()) return status;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

namespace {

// In a child just forked: becomes the program, with the given streams, as a
// shell would hand it on. Only async-signal-safe calls.
[[noreturn]] void become_program(char* const* argv, char* const* envp, int in, int out, int err,
                                 const Conditions& conditions) {
  // Out of the way of 0, 1 and 2 first: any of them may be one of these (closed in the runner).
  // A stream given as -1 is closed, as `>&-` leaves it.
  int fds[] = {in, out, err};
  for (int& fd : fds)
    if (fd >= 0 && (fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) ::_exit(126);
  for (int i = 0; i < 3; ++i)
    if (fds[i] < 0 ? ::close(i) != 0 && errno != EBADF : ::dup2(fds[i], i) < 0) ::_exit(126);
  // Default signal actions, none blocked, whatever the test runner itself ignores.
  for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
    std::signal(sig, SIG_DFL);
  if (conditions.ignored_signal != 0) std::signal(conditions.ignored_signal, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (conditions.address_space != RLIM_INFINITY) {
    const rlimit limit{conditions.address_space, conditions.address_space};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
  if (conditions.stack != RLIM_INFINITY) {
    const rlimit limit{conditions.stack, conditions.stack};
    if (::setrlimit(RLIMIT_STACK, &limit) != 0) ::_exit(126);
  }
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::execve(SWEEP_BINARY, argv, envp);
  ::_exit(127);
}

// In a child just forked: it is killed when the thread that forked it ends, and
// so ends with the test that started it however that ends (a failed assertion,
// an exception, CTest's timeout killing the test). Tests start programs from
// the thread that runs them. False when the parent has already gone.
bool dies_with(pid_t parent) {
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

// In the session leader of a job: waits for the program and ends as it did.
[[noreturn]] void lead_job(pid_t program) {
  int status = 0;
  while (::waitpid(program, &status, 0) < 0)
    if (errno != EINTR) ::_exit(125);
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    ::kill(::getpid(), WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

}  // namespace

pid_t start(std::vector<std::string> env, int in, int out, int err, Session session,
            Conditions conditions, pid_t* program) {
  if (kAddressSanitized) {
    // A finding exits with a status no test expects, not with the 1 of bad input.
    std::string options = "ASAN_OPTIONS=exitcode=86";
    if (conditions.address_space != RLIM_INFINITY) {
      // The sanitizer reserves terabytes of address space for its shadow memory
      // at start, so the program would not start under a small RLIMIT_AS. Its
      // own allocation limit stands in: beyond it new (std::nothrow) gives null,
      // as it does when the address space runs out.
      options += ":allocator_may_return_null=1:max_allocation_size_mb=" +
                 std::to_string(conditions.address_space >> 20);
      conditions.address_space = RLIM_INFINITY;
    }
    env.push_back(std::move(options));
  }
  // ThreadSanitizer maps terabytes of shadow memory at start (the program is
  // built as this test is): under it no limit on the address space can hold.
  if (kThreadSanitized) conditions.address_space = RLIM_INFINITY;
  std::vector<char*> envp;
  for (const std::string& e : env)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(SWEEP_BINARY)};
  for (std::string& a : conditions.arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  const bool job_control = session == Session::job || session == Session::background;
  const int terminal = ::isatty(in) ? in : ::isatty(err) ? err : out;
  int report[2] = {-1, -1};  // the job's leader tells the program's pid through it
  if (job_control && pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const pid_t runner = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    if (!dies_with(runner)) ::_exit(126);
    if (session != Session::shared && (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0))
      ::_exit(126);
    if (!job_control) become_program(argv.data(), envp.data(), in, out, err, conditions);
    const pid_t leader = ::getpid();
    const pid_t job = ::fork();
    if (job < 0) ::_exit(126);
    if (job == 0) {
      if (!dies_with(leader)) ::_exit(126);
      // A group of its own, put in the foreground as a shell does, which the
      // terminal allows only to a group that does not mind SIGTTOU; a
      // background job leaves the leader's group there.
      std::signal(SIGTTOU, SIG_IGN);
      if (::setpgid(0, 0) != 0) ::_exit(126);
      if (session == Session::job && ::tcsetpgrp(terminal, ::getpgrp()) != 0) ::_exit(126);
      become_program(argv.data(), envp.data(), in, out, err, conditions);
    }
    if (::write(report[1], &job, sizeof job) != sizeof job) ::_exit(126);
    lead_job(job);
  }
  if (program) *program = pid;
  if (job_control) {
    ::close(report[1]);
    pid_t job = -1;
    const ssize_t n = ::read(report[0], &job, sizeof job);
    ::close(report[0]);
    if (n != sizeof job) throw std::runtime_error("the job's leader did not say the pid");
    if (program) *program = job;
  }
  return pid;
}

std::vector<std::string> environment(const char* locale) {
  return environment(std::vector<std::string>{std::string("LC_ALL=") + locale});
}

std::vector<std::string> environment(std::vector<std::string> variables) {
  if (const char* path = std::getenv("LOCPATH"))
    variables.push_back(std::string("LOCPATH=") + path);
  return variables;
}

std::string how_ended(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

bool locale_installed(const char* name) {
  const locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return false;
  freelocale(loc);
  return true;
}

std::string system_reason(int errnum, const char* locale) {
  const locale_t loc = newlocale(LC_ALL_MASK, locale, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr))
    throw std::runtime_error("no locale " + std::string(locale));
  std::string text = strerror_l(errnum, loc);
  freelocale(loc);
  return text;
}

std::string converted(std::string_view text, const char* to, const char* from) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("no converter from ") + from + " to " + to);
  std::string out(4 * text.size(), '\0');
  char* src = const_cast<char*>(text.data());
  std::size_t left = text.size();
  char* dst = out.data();
  std::size_t room = out.size();
  const std::size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1))
    throw std::runtime_error(std::string("not convertible from ") + from + " to " + to);
  out.resize(out.size() - room);
  return out;
}

namespace {

// Most runs compare the Windows-1251 bytes the program writes under the locale
// that has them: without it, they say why they do not run.
class Windows1251LocaleNeeded final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!locale_installed(kWindows1251Locale))
      GTEST_SKIP() << "locale " << kWindows1251Locale << " is not installed";
  }
};

[[maybe_unused]] ::testing::Environment* const kLocaleNeeded =
    ::testing::AddGlobalTestEnvironment(new Windows1251LocaleNeeded);

}  // namespace

namespace {

struct Pipe {
  Fd read, write;
};

Pipe make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return {Fd(fds[0]), Fd(fds[1])};
}

// A regular file no one else sees, gone once closed.
Fd temporary_file() {
  Fd file(::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file.get() < 0)
    throw std::runtime_error(std::string("no temporary file: ") + std::strerror(errno));
  return file;
}

std::string contents(const Fd& file) {
  std::string text;
  char chunk[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(file.get(), chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
}

}  // namespace

// Output that cannot be written goes to a full device.
Outcome run_program(const Invocation& run) {
  std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading early gives EPIPE here
  Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
  if (run.nonblocking) {  // the program's ends only: each end is a description of its own
    for (const int fd : {in.read.get(), out.write.get()})
      if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make a pipe non-blocking");
  }
  Fd full;
  if (run.output_fails) {
    full = Fd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (full.get() < 0) throw std::runtime_error("cannot open /dev/full");
  }
  Fd write_only;
  if (run.input_fails) {
    write_only = Fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (write_only.get() < 0) throw std::runtime_error("cannot open /dev/null");
  }
  Fd out_file, err_file;
  if (run.to_files) {
    out_file = temporary_file();
    err_file = temporary_file();
  }
  Conditions conditions;
  if (run.address_space) conditions.address_space = static_cast<rlim_t>(run.address_space);
  if (run.stack) conditions.stack = static_cast<rlim_t>(run.stack);
  conditions.arguments = run.arguments;
  const int out_fd = run.output_fails ? full.get()
                     : run.to_files   ? out_file.get()
                                      : out.write.get();
  const int err_fd = run.to_files ? err_file.get() : err.write.get();
  Child child(
      start(run.environment.empty() ? environment(run.locale) : environment(run.environment),
            run.input_fails ? write_only.get() : in.read.get(), out_fd, err_fd, Session::shared,
            conditions));
  write_only.reset();
  in.read.reset();
  out.write.reset();
  err.write.reset();
  full.reset();
  if (run.output_fails || run.to_files) out.read.reset();
  if (run.to_files) err.read.reset();

  // The inputs are far smaller than a pipe holds, so this does not wait for the program.
  std::this_thread::sleep_for(run.input_delay);
  for (std::string_view rest = run.input; !rest.empty();) {
    const ssize_t n = ::write(in.write.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the program has stopped reading
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  in.write.reset();

  Outcome result;
  const Clock::time_point deadline = Clock::now() + kRunLimit;
  std::this_thread::sleep_for(run.output_delay);
  std::vector<std::pair<Fd*, std::string*>> open;
  if (out.read.get() >= 0) open.emplace_back(&out.read, &result.out);
  if (err.read.get() >= 0) open.emplace_back(&err.read, &result.err);
  while (!open.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.ended = "hung";
      return result;
    }
    std::vector<pollfd> fds;
    for (const auto& [fd, text] : open)
      fds.push_back({fd->get(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR)
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    for (std::size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        open[i].second->append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        open[i].first->reset();
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  const std::optional<int> status = child.wait_until(deadline);
  result.ended = status ? how_ended(*status) : "hung";
  if (run.to_files) {
    if (!run.output_fails) result.out = contents(out_file);
    result.err = contents(err_file);
  }
  return result;
}

bool locale_available(const char* name) {
  return locale_installed(name);
}

const std::string& pause_prompt() {
  static const std::string none;
  return none;
}

}  // namespace sweep::testing
