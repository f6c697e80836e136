// Long runs of the built program on a Linux host, ended from outside: Ctrl+C,
// a reader that goes away, output that cannot be written. Each must end the run
// at once, whatever its threads are doing.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
// `progonka | head` does: SIGPIPE ends the run. The program cannot end before the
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
  EXPECT_EQ(run.read_all(run.err.read), cp1251("progonka: ошибка записи в стандартный вывод: ") +
                                            system_reason(ENOSPC, kWindows1251Locale) + "\n");
}

// On a terminal ------------------------------------------------------------

// Where standard output goes while standard error is a pseudo-terminal.
enum class Out { null_device, file, pipe, socket };

// A long run with standard error on a pseudo-terminal `columns` wide (0: a
// width not known) that is the controlling terminal of the program's session,
// standard input a pipe that holds the input.
class OnTerminal {
 public:
  struct Setup {
    std::string_view input = kListsNothing;
    Out out = Out::null_device;
    Session session = Session::own_terminal;
    unsigned short columns = 0;
    bool tostop = false;  // the terminal stops a background job that writes to it
    int ignored_signal = 0;
  };

  explicit OnTerminal(const Setup& setup) : columns(setup.columns) {
    PseudoTerminal terminal = open_terminal(setup.columns);
    master_ = std::move(terminal.master);
    const int slave = terminal.slave.get();
    if (setup.tostop) {
      termios mode{};
      ::tcgetattr(slave, &mode);
      mode.c_lflag |= TOSTOP;
      ::tcsetattr(slave, TCSANOW, &mode);
    }
    Fd out = output(setup.out);
    Pipe in = make_pipe();
    child.emplace(start(environment("C.UTF-8"), in.read.get(), out.get(), slave, setup.session,
                        {.ignored_signal = setup.ignored_signal}, &program));
    started = Clock::now();
    in.read.reset();
    if (::write(in.write.get(), setup.input.data(), setup.input.size()) !=
        static_cast<ssize_t>(setup.input.size()))
      throw std::runtime_error("the input was not written");
  }

  // Reads what the terminal shows until done(shown) holds, the program's side
  // of it closes, or the deadline passes. Returns whether done holds.
  template <class Done>
  bool read_until(Done done, Clock::time_point deadline) {
    return read_terminal_until(master_.get(), shown, done, deadline);
  }

  // Everything until the program's side of the terminal closes: the end of a
  // run of some seconds, many more under a sanitizer.
  void read_to_end() {
    read_until([](std::string_view) { return false; }, Clock::now() + 120s);
  }

  // Waits for the first whole progress line.
  bool read_first_line() {
    return read_until([](std::string_view s) { return s.find(" %") != std::string_view::npos; },
                      Clock::now() + kRunLimit);
  }

  void type(std::string_view keys) {
    ASSERT_EQ(::write(master_.get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Makes the window `width` columns wide, as a terminal emulator does when its
  // window changes.
  bool resize(unsigned short width) {
    winsize size{};
    size.ws_col = width;
    size.ws_row = 24;
    return ::ioctl(master_.get(), TIOCSWINSZ, &size) == 0;
  }

  double seconds() const { return std::chrono::duration<double>(Clock::now() - started).count(); }

  const unsigned short columns;
  std::string shown;
  pid_t program = -1;
  std::optional<Child> child;
  Clock::time_point started;

 private:
  Fd output(Out out) {
    switch (out) {
      case Out::null_device:
        return Fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
      case Out::file: {
        char name[] = "/tmp/progonka-output-XXXXXX";
        Fd file(::mkostemp(name, O_CLOEXEC));
        ::unlink(name);
        return file;
      }
      case Out::pipe: {
        Pipe p = make_pipe();
        reader_ = std::move(p.read);  // kept open, and not read: nothing is listed
        return std::move(p.write);
      }
      case Out::socket: {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
          throw std::runtime_error("socketpair failed");
        reader_ = Fd(fds[0]);
        return Fd(fds[1]);
      }
    }
    return Fd();
  }

  Fd master_, reader_;
};

// A terminal `columns` wide (0: 80) as it shows UTF-8 bytes: its rows, each a
// row of characters. "\r" goes to the start of the row, "\n" down one; a
// character written past the last column goes to the start of the next row, as
// xterm has it. A window made narrower cuts each row at its new width.
class Screen {
 public:
  explicit Screen(std::size_t columns) : columns_(columns == 0 ? 80 : columns) {}

  void show(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto lead = static_cast<unsigned char>(bytes[i]);
      const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      const std::string c(bytes.substr(i, n));
      i += n;
      if (c == "\r") {
        column_ = 0;
        continue;
      }
      if (c == "\n" || column_ == columns_) {
        ++row_;
        if (column_ == columns_) column_ = 0;
        if (rows.size() == row_) rows.emplace_back();
        if (c == "\n") continue;
      }
      std::vector<std::string>& cells = rows[row_];
      if (cells.size() <= column_) cells.resize(column_ + 1, " ");
      cells[column_++] = c;
    }
  }

  void narrow_to(std::size_t columns) {
    columns_ = columns;
    for (auto& cells : rows)
      if (cells.size() > columns) cells.resize(columns);
    column_ = std::min(column_, columns - 1);
  }

  std::vector<std::vector<std::string>> rows{1};

 private:
  std::size_t columns_;
  std::size_t row_ = 0, column_ = 0;
};

std::vector<std::vector<std::string>> screen_after(std::string_view bytes, std::size_t columns) {
  Screen screen(columns);
  screen.show(bytes);
  return screen.rows;
}

// Whether the rows hold nothing but spaces, in their first `columns` columns.
bool blank(const std::vector<std::vector<std::string>>& rows,
           std::size_t columns = std::string::npos) {
  for (const auto& cells : rows)
    for (std::size_t i = 0; i < cells.size() && i < columns; ++i)
      if (cells[i] != " ") return false;
  return true;
}

std::string joined(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& cells : rows) {
    for (const std::string& c : cells)
      text += c;
    text += "|\n";
  }
  return text;
}

// The percentages of the progress lines shown, in order.
std::vector<int> percentages(std::string_view shown) {
  std::vector<int> found;
  for (std::size_t at = 0; (at = shown.find(" %", at)) != std::string_view::npos; at += 2) {
    std::size_t digits = at;
    while (digits > 0 && shown[digits - 1] >= '0' && shown[digits - 1] <= '9')
      --digits;
    found.push_back(std::stoi(std::string(shown.substr(digits, at - digits))));
  }
  return found;
}

constexpr std::string_view kListsNothingQuickly = "200000000 1 0 0 1 0 0 0 1 1 1\n";

// Reads a run to its end, which must be exit 0 with the screen as the run found
// it, no row but the first ever written. Returns the seconds the run took.
double expect_clean_end(OnTerminal& run) {
  run.read_to_end();
  const double seconds = run.seconds();
  const std::optional<int> status = run.child->wait_until(Clock::now() + kRunLimit);
  EXPECT_TRUE(status);
  if (status) {
    EXPECT_EQ(how_ended(*status), "exit 0");
  }
  const auto screen = screen_after(run.shown, run.columns);
  EXPECT_TRUE(blank(screen)) << joined(screen);
  EXPECT_EQ(screen.size(), 1u) << joined(screen);
  return seconds;
}

// A foreground run with standard output in a file or a device other than a
// terminal shows how far it is, at most ten times a second, and erases that
// line before it ends, leaving the screen as it found it.
TEST(ProgressLine, IsShownAndErasedWhenTheOutputGoesToAFileOrDevice) {
  for (const Out out : {Out::null_device, Out::file}) {
    SCOPED_TRACE(static_cast<int>(out));
    OnTerminal run({.input = kListsNothingQuickly, .out = out});
    const double seconds = expect_clean_end(run);
    const std::vector<int> lines = percentages(run.shown);
    for (std::size_t i = 1; i < lines.size(); ++i)
      EXPECT_GT(lines[i], lines[i - 1]) << run.shown;
    if (seconds < 1.5) GTEST_SKIP() << "the run took only " << seconds << " s";
    EXPECT_GE(lines.size(), 2u) << run.shown;
    EXPECT_LE(static_cast<double>(lines.size()), 10 * seconds + 1) << run.shown;
    EXPECT_NE(run.shown.find("\rВычислено: "), std::string::npos) << run.shown;
  }
}

// Where the line would spoil the terminal it shows nothing: the reader of a
// pipe or a socket may write to the same terminal, and a background job would
// write over what is typed at the shell (and, with tostop, be stopped for it).
TEST(ProgressLine, IsNotShownWhereItWouldSpoilTheTerminal) {
  const struct {
    const char* where;
    Out out;
    Session session;
    bool tostop;
  } cases[] = {
      {"output to a pipe", Out::pipe, Session::own_terminal, false},
      {"output to a socket", Out::socket, Session::own_terminal, false},
      {"a background job", Out::null_device, Session::background, false},
      {"a background job under tostop", Out::null_device, Session::background, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    OnTerminal run({.out = c.out, .session = c.session, .tostop = c.tostop});
    // Well past the second after which a line would appear.
    run.read_until([](std::string_view) { return false; }, run.started + 2s);
    EXPECT_FALSE(run.child->poll()) << "the run ended early";
    EXPECT_NE(process_state(run.program), 'T') << "the run was stopped";
    EXPECT_EQ(run.shown, "");
  }
}

// A window too narrow for the line gets the percentage alone, or nothing where
// that does not fit either: no line wraps, and nothing is left behind.
TEST(ProgressLine, FitsANarrowWindowOrIsNotShown) {
  enum class Shows { words, percentage, nothing };
  const struct {
    unsigned short columns;
    Shows shows;
  } cases[] = {
      {17, Shows::words},  // "Вычислено: 100 %" and a column to spare
      {16, Shows::percentage},
      {6, Shows::percentage},
      {5, Shows::nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    OnTerminal run({.input = kListsNothingQuickly, .columns = c.columns});
    const double seconds = expect_clean_end(run);
    if (seconds < 1.5) {
      std::cout << "the run took only " << seconds << " s: what it shows is not checked\n";
      continue;
    }
    const bool worded = run.shown.find("Вычислено") != std::string::npos;
    EXPECT_EQ(worded, c.shows == Shows::words) << run.shown;
    EXPECT_EQ(percentages(run.shown).empty(), c.shows == Shows::nothing) << run.shown;
  }
}

// The program's threads but the first, from /proc.
std::vector<pid_t> other_threads(pid_t pid) {
  std::vector<pid_t> threads;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    const pid_t tid = std::stoi(entry.path().filename().string());
    if (tid != pid) threads.push_back(tid);
  }
  return threads;
}

// The keys of the terminal that send a signal, and what the terminal echoes for each.
struct SignalKey {
  std::string_view key, echo;
  int sig;
};
constexpr SignalKey kCtrlC{"\x03", "^C", SIGINT};
constexpr SignalKey kCtrlBackslash{"\x1C", "^\\", SIGQUIT};

// Sends sig once the line is on screen, to the process or, when `thread`, to one
// of its threads other than the first, or types the key given; the run then
// ends by that signal, the line erased.
void expect_erased_at(int sig, bool thread, const SignalKey* typed = nullptr) {
  OnTerminal run({});
  ASSERT_TRUE(run.read_first_line()) << "no progress line: " << run.shown;
  if (typed != nullptr) {
    run.type(typed->key);
    sig = typed->sig;
  } else if (thread) {
    const std::vector<pid_t> threads = other_threads(run.program);
    if (threads.empty()) GTEST_SKIP() << "the run started no thread on this machine";
    ASSERT_EQ(::syscall(SYS_tgkill, run.program, threads.back(), sig), 0);
  } else {
    ASSERT_EQ(::kill(run.program, sig), 0);
  }
  const std::optional<int> status = run.child->wait_until(Clock::now() + kRunLimit);
  ASSERT_TRUE(status) << "the run did not end";
  EXPECT_EQ(how_ended(*status), "signal " + std::to_string(sig));
  run.read_to_end();
  // The terminal's own echo of a typed key is no part of the line.
  if (typed != nullptr)
    for (std::size_t at; (at = run.shown.find(typed->echo)) != std::string::npos;)
      run.shown.erase(at, typed->echo.size());
  const auto screen = screen_after(run.shown, run.columns);
  EXPECT_TRUE(blank(screen)) << joined(screen);
}

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

TEST(ProgressLine, IsErasedWhenASignalEndsTheRun) {
  for (const int sig : kEndingSignals) {
    SCOPED_TRACE(sig);
    expect_erased_at(sig, false);
  }
  for (const SignalKey* key : {&kCtrlC, &kCtrlBackslash}) {
    SCOPED_TRACE(key->echo);
    expect_erased_at(0, false, key);
  }
}

// Whichever thread takes the signal.
TEST(ProgressLine, IsErasedWhenAWorkerThreadTakesTheSignal) {
  for (const int sig : kEndingSignals) {
    SCOPED_TRACE(sig);
    expect_erased_at(sig, true);
  }
}

// A window made narrower than the line on screen: the line is rewritten, and
// erased, within the width the window has then, whether the run goes on or a
// signal ends it before the next rewrite. The window cuts the old line at its new
// width; its last column, which the line never takes, may keep a character of it.
TEST(ProgressLine, KeepsWithinAWindowMadeNarrower) {
  const struct {
    unsigned short columns;  // of the window made narrower
    bool ended_at_once;      // SIGTERM before the line is rewritten
  } cases[] = {{10, false}, {10, true}, {4, false}, {4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) +
                 (c.ended_at_once ? " columns, ended at once" : " columns"));
    OnTerminal run({.columns = 40});
    ASSERT_TRUE(run.read_first_line()) << "no progress line: " << run.shown;
    // Held still while the window changes, so that every byte is known to come
    // before the change or after it.
    ASSERT_EQ(::kill(run.program, SIGSTOP), 0);
    const Clock::time_point deadline = Clock::now() + kRunLimit;
    while (process_state(run.program) != 'T' && Clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    ASSERT_EQ(process_state(run.program), 'T') << "the run was not stopped";
    run.read_until([](std::string_view) { return false; }, Clock::now() + 200ms);
    const std::size_t before = run.shown.size();
    ASSERT_TRUE(run.resize(c.columns));
    if (c.ended_at_once) {
      ASSERT_EQ(::kill(run.program, SIGTERM), 0);
    }
    ASSERT_EQ(::kill(run.program, SIGCONT), 0);
    if (!c.ended_at_once) {
      // The next rewrite comes with the next percent, seconds away under a sanitizer.
      ASSERT_TRUE(run.read_until([before](std::string_view s) { return s.size() > before; },
                                 Clock::now() + 60s))
          << "nothing written after the window changed";
      ASSERT_EQ(::kill(run.program, SIGTERM), 0);
    }
    const std::optional<int> status = run.child->wait_until(Clock::now() + kRunLimit);
    ASSERT_TRUE(status) << "the run did not end";
    EXPECT_EQ(how_ended(*status), "signal " + std::to_string(SIGTERM));
    run.read_to_end();
    Screen screen(run.columns);
    screen.show(std::string_view(run.shown).substr(0, before));
    screen.narrow_to(c.columns);
    screen.show(std::string_view(run.shown).substr(before));
    EXPECT_EQ(screen.rows.size(), 1u) << joined(screen.rows);
    EXPECT_TRUE(blank(screen.rows, c.columns - 1u)) << joined(screen.rows);
  }
}

// A signal the program was started with ignored stays ignored while the line is shown.
TEST(ProgressLine, ASignalIgnoredAtStartStaysIgnored) {
  OnTerminal run({.input = kListsNothingQuickly, .ignored_signal = SIGTERM});
  ASSERT_TRUE(run.read_first_line()) << "no progress line: " << run.shown;
  ASSERT_EQ(::kill(run.program, SIGTERM), 0);
  expect_clean_end(run);
}

}  // namespace
}  // namespace sweep::testing
