// The built program run as a separate process: through pipes, into a full
// device and on a pseudo-terminal, the way a user or a script runs it.

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cp1251.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long any one run may take before it counts as hung and is killed.
constexpr auto kRunLimit = 10s;

// Whether the program, built as this test is, runs under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

using sweep::testing::cp1251;

// What the program says, as UTF-8; the tests turn it into the bytes expected.
constexpr std::string_view kAskNodes = sweep::testing::kPrompts[0];
constexpr std::string_view kAskF = sweep::testing::kPrompts[5];
constexpr std::string_view kHeader = sweep::testing::kHeader;
constexpr std::string_view kPause = "Для продолжения нажмите любую клавишу . . . ";
const std::string kPrompts = [] {
  std::string all;
  for (std::string_view prompt : sweep::testing::kPrompts)
    all += prompt;
  return all;
}();

constexpr std::string_view kWorkedExample = "6 0 6 0 1 0 0 0 1 1 1\n";
constexpr std::string_view kWorkedValues = "2.5\n0.75\n";

bool locale_installed(const char* name) {
  const locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return false;
  freelocale(loc);
  return true;
}

std::string how_ended(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Terminal output has "\r\n" for each line break.
std::string without_cr(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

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
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

Pipe make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return {Fd(fds[0]), Fd(fds[1])};
}

// A started program; one that is still running when this goes away is killed.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The wait status, once the program has ended; nothing while it runs.
  std::optional<int> poll() {
    if (pid_ <= 0) return status_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    status_ = status;
    return status_;
  }

  std::optional<int> wait_until(Clock::time_point deadline) {
    for (;;) {
      if (auto status = poll()) return status;
      if (Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
  }

 private:
  pid_t pid_;
  std::optional<int> status_;
};

// Starts the program with exactly the given environment (and, when sanitized,
// the sanitizer's options) and standard streams. With a terminal of its own it leads a new session
// with `in` as its controlling terminal, as in a login. A limit on its address space, when given,
// makes large allocations fail.
pid_t start(std::vector<std::string> env, int in, int out, int err, bool own_terminal,
            rlim_t address_space = RLIM_INFINITY) {
  if (kSanitized) {
    // A finding exits with a status no test expects, not with the 1 of bad input.
    std::string options = "ASAN_OPTIONS=exitcode=86";
    if (address_space != RLIM_INFINITY) {
      // The sanitizer reserves terabytes of address space for its shadow memory
      // at start, so the program would not start under a small RLIMIT_AS. Its
      // own allocation limit stands in: beyond it new (std::nothrow) gives null,
      // as it does when the address space runs out.
      options += ":allocator_may_return_null=1:max_allocation_size_mb=" +
                 std::to_string(address_space >> 20);
      address_space = RLIM_INFINITY;
    }
    env.push_back(std::move(options));
  }
  std::vector<char*> envp;
  for (const std::string& e : env)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(SWEEP_BINARY), nullptr};

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  // Only async-signal-safe calls from here on.
  if (own_terminal && (::setsid() < 0 || ::ioctl(in, TIOCSCTTY, 0) != 0)) ::_exit(126);
  // Out of the way of 0, 1 and 2 first: any of them may be one of these (closed in the runner).
  int fds[] = {in, out, err};
  for (int& fd : fds)
    if ((fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) ::_exit(126);
  for (int i = 0; i < 3; ++i)
    if (::dup2(fds[i], i) < 0) ::_exit(126);
  // What a shell would hand on: default signal actions, none blocked, whatever
  // the test runner itself ignores.
  for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
    std::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (address_space != RLIM_INFINITY) {
    const rlimit limit{address_space, address_space};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
  ::execve(SWEEP_BINARY, argv, envp.data());
  ::_exit(127);
}

// The environment of a run: the locale, and LOCPATH when locales are looked up
// somewhere of our own, so that the program finds the locales this test found.
std::vector<std::string> environment(const char* locale) {
  std::vector<std::string> env{std::string("LC_ALL=") + locale};
  if (const char* path = std::getenv("LOCPATH")) env.push_back(std::string("LOCPATH=") + path);
  return env;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program with `input` on a pipe and its output read from pipes, or
// written to `out_to` when that is given.
Outcome run_piped(std::string_view input, const char* locale, int out_to = -1,
                  rlim_t address_space = RLIM_INFINITY) {
  std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading early gives EPIPE here
  Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
  Child child(start(environment(locale), in.read.get(), out_to >= 0 ? out_to : out.write.get(),
                    err.write.get(), false, address_space));
  in.read.reset();
  out.write.reset();
  err.write.reset();
  if (out_to >= 0) out.read.reset();

  // The inputs are far smaller than a pipe holds, so this does not wait for the program.
  for (std::string_view rest = input; !rest.empty();) {
    const ssize_t n = ::write(in.write.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the program has stopped reading
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  in.write.reset();

  Outcome result;
  const Clock::time_point deadline = Clock::now() + kRunLimit;
  std::vector<std::pair<Fd*, std::string*>> open;
  if (out.read.get() >= 0) open.emplace_back(&out.read, &result.out);
  open.emplace_back(&err.read, &result.err);
  while (!open.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ADD_FAILURE() << "the program did not close its output within the time limit";
      return result;
    }
    std::vector<pollfd> fds;
    for (const auto& [fd, text] : open)
      fds.push_back({fd->get(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR) {
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      return result;
    }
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
  if (const std::optional<int> status = child.wait_until(deadline)) {
    result.status = *status;
  } else {
    ADD_FAILURE() << "the program did not end within the time limit";
  }
  return result;
}

// Through pipes ------------------------------------------------------------

struct PipedCase {
  const char* name;
  const char* locale;
  std::string_view input;
  std::string_view values;  // the lines after the header
};

void PrintTo(const PipedCase& c, std::ostream* os) {
  *os << c.name;
}

class PipedRun : public testing::TestWithParam<PipedCase> {};

// Whatever the locale, a pipe gets the Windows-1251 bytes, numbers with ".",
// and no pause: nobody is there to press a key.
TEST_P(PipedRun, WritesWindows1251PromptsHeaderAndValues) {
  const PipedCase& c = GetParam();
  if (!locale_installed(c.locale)) GTEST_SKIP() << "locale " << c.locale << " is not installed";
  const Outcome r = run_piped(c.input, c.locale);
  EXPECT_EQ(how_ended(r.status), "exit 0");
  EXPECT_EQ(r.out, cp1251(kPrompts) + cp1251(kHeader) + std::string(c.values));
  EXPECT_FALSE(contains(r.out, cp1251(kPause)));
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PipedRun,
    testing::Values(PipedCase{"WorkedExample_C", "C", kWorkedExample, kWorkedValues},
                    PipedCase{"SecondExample_C", "C", "5 0 5 0 1 0 0 0 0 1 2\n", "4\n3\n"},
                    PipedCase{"WorkedExample_CUtf8", "C.UTF-8", kWorkedExample, kWorkedValues},
                    PipedCase{"WorkedExample_RuUtf8", "ru_RU.UTF-8", kWorkedExample, kWorkedValues},
                    PipedCase{"SecondExample_RuUtf8", "ru_RU.UTF-8", "5 0 5 0 1 0 0 0 0 1 2\n",
                              "4\n3\n"}),
    [](const testing::TestParamInfo<PipedCase>& run) { return std::string(run.param.name); });

// A Russian locale has "," for its decimal point; the program still reads and
// writes "." and gives what it gives in the C locale.
TEST(PipedRunRussian, KeepsThePointAsDecimalSeparator) {
  if (!locale_installed("ru_RU.UTF-8")) GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  constexpr std::string_view kInput = "6 0 6 0 1 0 0 0 0.5 1 1\n";
  const Outcome c = run_piped(kInput, "C");
  const Outcome ru = run_piped(kInput, "ru_RU.UTF-8");
  EXPECT_EQ(how_ended(ru.status), "exit 0");
  EXPECT_EQ(ru.err, "");
  EXPECT_EQ(ru.out, c.out);
  const std::string header = cp1251(kHeader);
  const std::size_t at = ru.out.find(header);
  ASSERT_NE(at, std::string::npos) << ru.out;
  const std::string values = ru.out.substr(at + header.size());
  EXPECT_TRUE(contains(values, ".")) << values;
  EXPECT_FALSE(contains(values, ",")) << values;
}

class PipedBadInput : public testing::TestWithParam<std::string_view> {};

TEST_P(PipedBadInput, FailsWithOneLineOnStderrAndNoValues) {
  const Outcome r = run_piped(GetParam(), "C");
  EXPECT_EQ(how_ended(r.status), "exit 1");
  EXPECT_TRUE(r.out.starts_with(cp1251(kAskNodes))) << r.out;
  EXPECT_FALSE(contains(r.out, cp1251(kHeader))) << r.out;
  EXPECT_FALSE(contains(r.out, cp1251(kPause))) << r.out;
  EXPECT_GT(r.err.size(), 1u);
  EXPECT_TRUE(ends_with(r.err, "\n")) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipedBadInput,
                         testing::Values("abc\n", "0\n", "6 0,5\n", "", "6 0 6 0 1 0 0 0 1 1\n"));

// Tables of 8N + 1 doubles that the machine cannot give: refused right after N,
// with a message, before the second prompt. 2147483647 needs 128 GiB, more than
// the machine has; 100000000 needs 6 GiB, more than a 1 GiB address space allows.
TEST(PipedMemory, TablesThatCannotBeHadAreRefusedRightAfterN) {
  const struct {
    const char* input;
    rlim_t address_space;
  } cases[] = {{"2147483647 0 6 0 1 0 0 0 1 1 1\n", RLIM_INFINITY},
               {"100000000 0 6 0 1 0 0 0 1 1 1\n", rlim_t{1} << 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Outcome r = run_piped(c.input, "C", -1, c.address_space);
    EXPECT_EQ(how_ended(r.status), "exit 1");
    EXPECT_EQ(r.out, cp1251(kAskNodes));
    EXPECT_TRUE(contains(r.err, cp1251("не хватает памяти"))) << r.err;
  }
}

// Output that cannot be written ----------------------------------------------

TEST(FullOutput, FailsWithAMessageOnStderr) {
  const Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(full.get(), 0) << "/dev/full: " << std::strerror(errno);
  const Outcome r = run_piped(kWorkedExample, "C", full.get());
  EXPECT_EQ(how_ended(r.status), "exit 1");
  EXPECT_GT(r.err.size(), 1u);
  EXPECT_TRUE(ends_with(r.err, "\n")) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// On a terminal -----------------------------------------------------------

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The worked example typed on a pseudo-terminal under a UTF-8 locale, up to the
// pause, where the program waits for a key.
class TerminalRun : public testing::Test {
 protected:
  void SetUp() override {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    master_ = Fd(master);
    slave_ = Fd(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ASSERT_EQ(::tcgetattr(slave, &before_), 0);
    ASSERT_TRUE((before_.c_lflag & ICANON) && (before_.c_lflag & ECHO));

    child_.emplace(start(environment("C.UTF-8"), slave, slave, slave, true));
    type(kWorkedExample);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(read_until([](std::string_view s) { return contains(s, kPause); }))
        << "no pause prompt; the terminal showed:\n"
        << seen_;

    // The texts came in UTF-8. Everything typed was echoed before the last prompt.
    const std::string shown = without_cr(seen_);
    EXPECT_TRUE(contains(shown, kAskNodes)) << shown;
    EXPECT_TRUE(ends_with(shown, std::string(kAskF) + std::string(kHeader) +
                                     std::string(kWorkedValues) + std::string(kPause)))
        << shown;

    // The key is read without Enter and without echo.
    const Clock::time_point deadline = Clock::now() + kRunLimit;
    termios now{};
    while (::tcgetattr(slave, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) != 0 &&
           Clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    ASSERT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << "the terminal was not put in raw mode";
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(child_->poll()) << "the program did not wait for a key";
    shown_before_key_ = seen_.size();
  }

  void type(std::string_view keys) {
    ASSERT_EQ(::write(master_.get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads what the terminal shows until `done` holds for all of it, or the time is up.
  template <class Done>
  bool read_until(Done done) {
    const Clock::time_point deadline = Clock::now() + kRunLimit;
    while (!done(std::string_view(seen_))) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{master_.get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char chunk[4096];
      const ssize_t n = ::read(master_.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      seen_.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }

  std::optional<int> wait_for_end() { return child_->wait_until(Clock::now() + kRunLimit); }

  void expect_mode_restored() {
    termios after{};
    ASSERT_EQ(::tcgetattr(slave_.get(), &after), 0);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(same_mode(after, before_))
        << "lflag before " << before_.c_lflag << ", after " << after.c_lflag;
  }

  Fd master_, slave_;  // the slave stays open here too, so its mode outlives the program
  termios before_{};
  std::string seen_;
  std::size_t shown_before_key_ = 0;
  std::optional<Child> child_;
};

TEST_F(TerminalRun, OneKeyEndsThePauseWithALineBreak) {
  type("k");
  const std::optional<int> status = wait_for_end();
  ASSERT_TRUE(status) << "the program did not end after the key";
  EXPECT_EQ(how_ended(*status), "exit 0");
  EXPECT_TRUE(read_until([this](std::string_view s) {
    return contains(s.substr(shown_before_key_), "\n");
  })) << seen_;
  // Just the line break: the key is not echoed.
  EXPECT_EQ(without_cr(seen_.substr(shown_before_key_)), "\n");
  expect_mode_restored();
}

TEST_F(TerminalRun, CtrlCAtThePauseRestoresTheModeAndEndsBySigint) {
  type("\x03");
  const std::optional<int> status = wait_for_end();
  ASSERT_TRUE(status) << "the program did not end after Ctrl+C";
  EXPECT_EQ(how_ended(*status), "signal " + std::to_string(SIGINT));
  expect_mode_restored();
}

}  // namespace
