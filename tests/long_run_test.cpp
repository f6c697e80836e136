// Long runs of the built program on a Linux host, ended from outside: Ctrl+C,
// a reader that goes away, output that cannot be written. Each must end the run
// at once, whatever its threads are doing.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "cp1251.hpp"
#include "posix_process.hpp"
#include "program.hpp"

namespace sweep::testing {
namespace {

using namespace std::chrono_literals;

// Runs of 2·10^9 steps take many seconds on any machine.
constexpr std::string_view kListsNothing = "2000000000 1 0 0 1 0 0 0 1 1 1\n";
constexpr std::string_view kListsEverything = "2000000000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n";

struct Pipe {
  Fd read, write;
};

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return {Fd(fds[0]), Fd(fds[1])};
}

// The program started on pipes, its input written and closed.
struct Started {
  Started(std::string_view input, int out_fd = -1)
      : in(make_pipe()), out(make_pipe()), err(make_pipe()) {
    child.emplace(start(environment(kWindows1251Locale), in.read.get(),
                        out_fd >= 0 ? out_fd : out.write.get(), err.write.get(), Session::shared));
    in.read.reset();
    out.write.reset();
    err.write.reset();
    EXPECT_EQ(::write(in.write.get(), input.data(), input.size()),
              static_cast<ssize_t>(input.size()));
    in.write.reset();
  }
  std::string read_all(Fd& from) {
    std::string text;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(from.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return text;
      text.append(chunk, static_cast<std::size_t>(n));
    }
  }
  Pipe in, out, err;
  std::optional<Child> child;
};

TEST(LongRun, CtrlCEndsItAtOnce) {
  Started run(kListsNothing);
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(run.child->poll()) << "the run ended before it was interrupted";
  const Clock::time_point sent = Clock::now();
  ASSERT_EQ(::kill(run.child->pid(), SIGINT), 0);
  const std::optional<int> status = run.child->wait_until(sent + 2s);
  ASSERT_TRUE(status) << "still running 2 s after SIGINT";
  EXPECT_EQ(how_ended(*status), "signal " + std::to_string(SIGINT));
}

// A reader that stops reading part of the way through the listing, as
// `sweep | head` does: SIGPIPE ends the run. The program cannot end before the
// pipe is closed, since it waits for its reader once the pipe is full.
TEST(LongRun, AClosedPipeEndsItBySigpipe) {
  Started run("20000000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n");
  std::size_t seen = 0;
  char chunk[4096];
  while (seen < (std::size_t{1} << 20)) {
    const ssize_t n = ::read(run.out.read.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << "the output ended after " << seen << " bytes";
    seen += static_cast<std::size_t>(n);
  }
  run.out.read.reset();
  const std::optional<int> status = run.child->wait_until(Clock::now() + kRunLimit);
  ASSERT_TRUE(status) << "still running after the pipe was closed";
  EXPECT_EQ(how_ended(*status), "signal " + std::to_string(SIGPIPE));
}

TEST(LongRun, OutputThatCannotBeWrittenEndsItAtOnce) {
  Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(full.get(), 0);
  Started run(kListsEverything, full.get());
  full.reset();
  const std::optional<int> status = run.child->wait_until(Clock::now() + 2s);
  ASSERT_TRUE(status) << "still running 2 s after its output failed";
  EXPECT_EQ(how_ended(*status), "exit 1");
  EXPECT_EQ(run.read_all(run.err.read), cp1251("sweep: ошибка записи в стандартный вывод: ") +
                                            system_reason(ENOSPC, kWindows1251Locale) + "\n");
}

// With standard error on a terminal and standard output elsewhere, a run of a
// few seconds shows how far it is on the terminal, at most ten times a second,
// and erases that line before it ends.
TEST(LongRun, ShowsHowFarItIsOnATerminalAndErasesIt) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Fd terminal(master), slave_end(slave);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  Fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  Pipe in = make_pipe();
  const Clock::time_point started = Clock::now();
  Child child(start(environment("C.UTF-8"), in.read.get(), null.get(), slave, Session::shared));
  in.read.reset();
  slave_end.reset();
  null.reset();
  constexpr std::string_view kInput = "200000000 1 0 0 1 0 0 0 1 1 1\n";
  ASSERT_EQ(::write(in.write.get(), kInput.data(), kInput.size()),
            static_cast<ssize_t>(kInput.size()));
  in.write.reset();

  // Until the program ends and its side of the terminal closes.
  std::string shown;
  for (;;) {
    pollfd p{terminal.get(), POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    char chunk[4096];
    const ssize_t n = ::read(terminal.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    shown.append(chunk, static_cast<std::size_t>(n));
  }
  const std::optional<int> status = child.wait_until(Clock::now() + kRunLimit);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  ASSERT_TRUE(status);
  EXPECT_EQ(how_ended(*status), "exit 0");

  const std::string line = "\rВычислено: ";  // in UTF-8, the terminal's encoding
  int lines = 0, last = -1;
  std::size_t at = 0;
  while ((at = shown.find(line, at)) != std::string::npos) {
    at += line.size();
    const int percent = std::stoi(shown.substr(at));
    EXPECT_GT(percent, last) << shown;
    last = percent;
    ++lines;
  }
  if (seconds < 1.5) GTEST_SKIP() << "the run took only " << seconds << " s";
  EXPECT_GE(lines, 2) << shown;
  EXPECT_LE(lines, 10 * seconds + 1) << shown;
  // Erased: the last line overwritten with spaces, and the cursor back at its start.
  const std::size_t erased = shown.rfind('\r', shown.size() - 2);
  ASSERT_NE(erased, std::string::npos);
  EXPECT_EQ(shown.substr(erased + 1), std::string(shown.size() - erased - 2, ' ') + "\r") << shown;
  EXPECT_GT(shown.size() - erased, 10u);
}

}  // namespace
}  // namespace sweep::testing
