// The built program on a Linux host under other locales, and on a
// pseudo-terminal, where it converts its texts and waits for a key.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cp1251.hpp"
#include "posix_process.hpp"
#include "program.hpp"

namespace sweep::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAskNodes = kPrompts[0];
constexpr std::string_view kAskF = kPrompts[5];
constexpr std::string_view kWorkedExample = "6 0 6 0 1 0 0 0 1 1 1\n";
constexpr std::string_view kWorkedValues = "2.5\n0.75\n";

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Terminal output has "\r\n" for each line break.
std::string without_cr(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

// Under other locales ------------------------------------------------------

// A file and a pipe get the texts in the locale's character set, UTF-8 where
// that has no Cyrillic, standard output and standard error alike; the numbers
// are the same ASCII under every locale.
TEST(PipedLocales, TextsGoOutInTheLocalesSet) {
  const std::string prompts_utf8 = [] {
    std::string all;
    for (std::size_t i = 0; i < 6; ++i)
      all += kPrompts[i];
    return all;
  }();
  const std::string listed = prompts_utf8 + std::string(kHeader) + std::string(kWorkedValues);
  const std::string message = "progonka: правая граница отрезка: «x» — не число\n";
  const struct {
    const char* locale;
    bool windows1251;  // the set the texts go out in: Windows-1251, or else UTF-8
  } cases[] = {{"C", false},
               {"POSIX", false},
               {"C.UTF-8", false},
               {"ru_RU.UTF-8", false},
               {kWindows1251Locale, true}};
  for (const auto& c : cases) {
    if (!locale_installed(c.locale)) GTEST_SKIP() << "locale " << c.locale << " is not installed";
    for (const bool to_files : {false, true}) {
      SCOPED_TRACE(std::string(c.locale) + (to_files ? ", files" : ", pipes"));
      const auto in_set = [&](const std::string& text) {
        return c.windows1251 ? cp1251(text) : text;
      };
      const Outcome good =
          run_program({.input = kWorkedExample, .locale = c.locale, .to_files = to_files});
      EXPECT_EQ(good.ended, "exit 0");
      EXPECT_EQ(good.out, in_set(listed));
      EXPECT_EQ(good.err, "");
      const Outcome bad =
          run_program({.input = "6 0 x\n", .locale = c.locale, .to_files = to_files});
      EXPECT_EQ(bad.ended, "exit 1");
      EXPECT_EQ(bad.out, in_set(prompts_utf8.substr(0, prompts_utf8.find('\n') + 1)));
      EXPECT_EQ(bad.err, in_set(message));
    }
  }
}

// Under a Windows-1251 locale typed bytes are read as Windows-1251, and quoted
// as typed.
TEST(PipedLocales, AWindows1251LocaleReadsWindows1251) {
  const Outcome r = run_program({.input = cp1251("шесть 0 6\n"), .locale = kWindows1251Locale});
  EXPECT_EQ(r.ended, "exit 1");
  EXPECT_EQ(r.err, cp1251("progonka: число узлов: «шесть» — не число\n"));
}

// A Russian locale has "," for its decimal point; the program still reads and
// writes "." and gives what it gives in the C locale.
TEST(PipedLocales, ARussianLocaleKeepsThePointAsDecimalSeparator) {
  if (!locale_installed("ru_RU.UTF-8")) GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  constexpr std::string_view kInput = "6 0 6 0 1 0 0 0 0.5 1 1\n";
  const Outcome c = run_program({.input = kInput, .locale = "C"});
  const Outcome ru = run_program({.input = kInput, .locale = "ru_RU.UTF-8"});
  EXPECT_EQ(ru.ended, "exit 0");
  EXPECT_EQ(ru.err, "");
  EXPECT_EQ(ru.out, c.out);
  const std::string header(kHeader);
  const std::size_t at = ru.out.find(header);
  ASSERT_NE(at, std::string::npos) << ru.out;
  const std::string values = ru.out.substr(at + header.size());
  EXPECT_TRUE(contains(values, ".")) << values;
  EXPECT_FALSE(contains(values, ",")) << values;
}

// Typed UTF-8 (as the C locale, too, takes it) is quoted as its Windows-1251
// form: a character that has none, or that cannot be seen, is shown as "?", one
// for each, never dropped or replaced by a lookalike.
TEST(PipedLocales, QuotesEachCharacterThatCannotBeShownAsQuestionMark) {
  const struct {
    std::string_view typed, shown;
  } cases[] = {
      {"\u0448\u0435\u0441\u0442\u044C", "шесть"},
      {"6\u200B", "6?"},         // a zero-width space
      {"6\uFEFF", "6?"},         // a byte-order mark within the input
      {"\uFEFF\uFEFF6", "?6"},   // a mark at the start, then another
      {"\uFF16", "?"},           // a fullwidth digit
      {"\uFF11.\uFF15", "?.?"},  // and more of them
      {"1\u00AD5", "1?5"},       // a soft hyphen
      {"6\u0301", "6?"},         // a combining acute accent
      {"\u0435\u0308", "е?"},    // е and a combining diaeresis, not ё
      {"1\u00A05", "1?5"},       // a no-break space
      {"6\u2060", "6?"},         // a word joiner
      {"1\xFF\xFE", "1??"},      // bytes that are no UTF-8
  };
  for (const char* locale : {"C", "C.UTF-8", "ru_RU.UTF-8"}) {
    if (!locale_installed(locale)) GTEST_SKIP() << "locale " << locale << " is not installed";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + std::string(c.shown));
      const std::string input = std::string(c.typed) + " 0 6 0 1 0 0 0 1 1 1\n";
      const Outcome r = run_program({.input = input, .locale = locale});
      EXPECT_EQ(r.ended, "exit 1");
      EXPECT_EQ(r.err, "progonka: число узлов: «" + std::string(c.shown) + "» — не число\n");
    }
  }
}

// Under a Windows-1251 locale typed bytes are Windows-1251, unless the input
// begins with a UTF-8 byte-order mark: then all of it is UTF-8.
TEST(PipedLocales, TypedBytesAreInTheLocalesSetOrInUtf8AfterAMark) {
  if (!locale_installed("ru_RU.CP1251")) GTEST_SKIP() << "locale ru_RU.CP1251 is not installed";
  const struct {
    std::string typed, shown;
  } cases[] = {
      {"\xF8\xE5\xF1\xF2\xFC", "шесть"},
      {"\xEF\xBB\xBF\u0448\u0435\u0441\u0442\u044C", "шесть"},
      {"\xEF\xBB\xBF\xF8\xE5", "??"},  // Windows-1251 bytes are no UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const Outcome r =
        run_program({.input = c.typed + " 0 6 0 1 0 0 0 1 1 1\n", .locale = "ru_RU.CP1251"});
    EXPECT_EQ(r.ended, "exit 1");
    EXPECT_EQ(r.err, cp1251("progonka: число узлов: «" + c.shown + "» — не число\n"));
  }
}

// On a terminal -----------------------------------------------------------

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The program on a pseudo-terminal of its own under a UTF-8 locale: what is
// typed at it, and what the terminal shows.
// One turn of a dialogue at the terminal: what it shows next (as UTF-8, "\n" for
// each line break), then what is typed in answer.
struct Turn {
  std::string shown;
  std::string typed;
};

class Terminal {
 protected:
  // Starts the program, its standard output on the terminal too or on the
  // descriptor given; a failure is a fatal one of the test.
  void start_program(Session session, Conditions conditions, std::optional<int> out = {}) {
    terminal_ = open_terminal();
    const int slave = terminal_.slave.get();
    ASSERT_EQ(::tcgetattr(slave, &before_), 0);
    ASSERT_TRUE((before_.c_lflag & ICANON) && (before_.c_lflag & ECHO));
    child_.emplace(start(environment("C.UTF-8"), slave, out.value_or(slave), slave, session,
                         conditions, &program_));
  }

  void type(std::string_view keys) {
    ASSERT_EQ(::write(terminal_.master.get(), keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // Each turn in order: waits until the terminal shows expected and the turn's
  // text, then types its keys, whose echo expected then takes too; a failure is
  // a fatal one of the test.
  void converse(const std::vector<Turn>& turns, std::string& expected) {
    for (const Turn& turn : turns) {
      expected += turn.shown;
      ASSERT_TRUE(read_until([&expected](std::string_view s) { return without_cr(s) == expected; }))
          << "the terminal should show:\n"
          << expected << "\nit showed:\n"
          << without_cr(seen_);
      type(turn.typed);
      for (const char c : turn.typed)
        if (c != '\x04') expected += c;  // the echo; the end-of-input key has none
    }
  }

  // Reads what the terminal shows until `done` holds for all of it, or the time is up.
  template <class Done>
  bool read_until(Done done) {
    return read_terminal_until(terminal_.master.get(), seen_, done, Clock::now() + kRunLimit);
  }

  std::optional<int> wait_for_end() { return child_->wait_until(Clock::now() + kRunLimit); }

  void expect_mode_restored() {
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal_.slave.get(), &after), 0);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(same_mode(after, before_))
        << "lflag before " << before_.c_lflag << ", after " << after.c_lflag;
  }

  // Whether the terminal is in the pause's mode: one key, no echo.
  bool in_key_mode() {
    termios now{};
    return ::tcgetattr(terminal_.slave.get(), &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0;
  }

  // Waits until the terminal is, or is not, in the pause's mode.
  bool wait_for_key_mode(bool on) {
    const Clock::time_point deadline = Clock::now() + kRunLimit;
    while (in_key_mode() != on)
      if (Clock::now() >= deadline)
        return false;
      else
        std::this_thread::sleep_for(5ms);
    return true;
  }

  pid_t program_ = -1;       // the program itself, for signals
  PseudoTerminal terminal_;  // the slave stays open here too, so its mode outlives the program
  termios before_{};
  std::string seen_;
  std::optional<Child> child_;
};

// The worked example typed on a pseudo-terminal under a UTF-8 locale, up to the
// pause, where the program waits for a key.
class TerminalRun : public ::testing::Test, protected Terminal {
 protected:
  void SetUp() override {
    start_program(session_, conditions_);
    if (HasFatalFailure()) return;
    type(kWorkedExample);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(read_until([](std::string_view s) { return contains(s, kPause); }))
        << "no pause prompt; the terminal showed:\n"
        << seen_;

    // The texts came in UTF-8. Everything typed was echoed before the last prompt.
    const std::string shown = without_cr(seen_);
    EXPECT_TRUE(contains(shown, kAskNodes)) << shown;
    EXPECT_TRUE(shown.ends_with(std::string(kAskF) + std::string(kHeader) +
                                std::string(kWorkedValues) + std::string(kPause)))
        << shown;

    // The key is read without Enter and without echo.
    ASSERT_TRUE(wait_for_key_mode(true)) << "the terminal was not put in raw mode";
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(child_->poll()) << "the program did not wait for a key";
    shown_before_key_ = seen_.size();
  }

  // Set before SetUp: how the program is started.
  Session session_ = Session::own_terminal;
  Conditions conditions_;
  std::size_t shown_before_key_ = 0;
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

// Every signal whose default action ends the process ends it at the pause too,
// by that signal, and the terminal has its mode back.
class SignalAtThePause : public TerminalRun, public ::testing::WithParamInterface<int> {};

TEST_P(SignalAtThePause, RestoresTheModeAndEndsByTheSignal) {
  ASSERT_EQ(::kill(program_, GetParam()), 0);
  const std::optional<int> status = wait_for_end();
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(how_ended(*status), "signal " + std::to_string(GetParam()));
  expect_mode_restored();
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalAtThePause,
                         ::testing::Values(SIGHUP, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
                                           SIGPWR, SIGSYS, SIGTRAP, SIGABRT, SIGSTKFLT, SIGRTMIN,
                                           SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& sig) {
                           const char* name = sigabbrev_np(sig.param);
                           return name ? std::string(name) : "Signal" + std::to_string(sig.param);
                         });

// A signal the program was started with ignored stays ignored.
class IgnoredSignalAtThePause : public TerminalRun {
 protected:
  IgnoredSignalAtThePause() { conditions_.ignored_signal = SIGUSR1; }
};

TEST_F(IgnoredSignalAtThePause, ChangesNothing) {
  ASSERT_EQ(::kill(program_, SIGUSR1), 0);
  std::this_thread::sleep_for(200ms);
  ASSERT_FALSE(child_->poll()) << "the program ended";
  EXPECT_TRUE(in_key_mode());
  type("k");
  const std::optional<int> status = wait_for_end();
  ASSERT_TRUE(status) << "the program did not end after the key";
  EXPECT_EQ(how_ended(*status), "exit 0");
  expect_mode_restored();
}

// Run as a shell runs a job, the program can be stopped at the pause with Ctrl+Z
// and continued with fg.
class JobAtThePause : public TerminalRun {
 protected:
  JobAtThePause() { session_ = Session::job; }
};

TEST_F(JobAtThePause, CtrlZGivesTheModeBackAndFgTakesItAgain) {
  type("\x1A");  // the terminal's suspend key: SIGTSTP to the job
  const Clock::time_point deadline = Clock::now() + kRunLimit;
  while (process_state(program_) != 'T' && Clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(process_state(program_), 'T') << "the program was not stopped";
  expect_mode_restored();  // stopped, it leaves the shell the user's mode

  // The shell sets the mode it keeps for itself, then fg continues the job.
  ASSERT_EQ(::tcsetattr(terminal_.slave.get(), TCSANOW, &before_), 0);
  ASSERT_EQ(::kill(program_, SIGCONT), 0);
  ASSERT_TRUE(wait_for_key_mode(true)) << "the pause did not take its mode again";
  ASSERT_FALSE(child_->poll()) << "the program ended";

  const std::size_t shown = seen_.size();
  type("k");
  const std::optional<int> status = wait_for_end();
  ASSERT_TRUE(status) << "the program did not end after the key";
  EXPECT_EQ(how_ended(*status), "exit 0");
  EXPECT_TRUE(read_until([shown](std::string_view s) { return contains(s.substr(shown), "\n"); }));
  EXPECT_EQ(without_cr(seen_.substr(shown)), "\n");  // the key is not echoed
  expect_mode_restored();
}

// The command line on a terminal ------------------------------------------

// Where standard output goes in run_on_terminal.
constexpr int kToTheTerminal = -2;

// The program started with arguments on a terminal of its own under a UTF-8
// locale, nothing typed: what the terminal showed and how it ended, or "hung"
// when it waited (to read the first value, or for a key). Standard output goes
// to the terminal too, or to the descriptor given (-1: it is closed).
Outcome run_on_terminal(std::vector<std::string> arguments, int out = kToTheTerminal) {
  const PseudoTerminal terminal = open_terminal();
  const int master = terminal.master.get(), slave = terminal.slave.get();
  Conditions conditions;
  conditions.arguments = std::move(arguments);
  Child child(start(environment("C.UTF-8"), slave, out == kToTheTerminal ? slave : out, slave,
                    Session::own_terminal, std::move(conditions)));
  Outcome result;
  std::string seen;
  const Clock::time_point deadline = Clock::now() + kRunLimit;
  for (;;) {
    const std::optional<int> status = child.poll();
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, status ? 0 : 5) > 0) {  // after the end, what is left to read
      char chunk[4096];
      const ssize_t n = ::read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      seen.append(chunk, static_cast<std::size_t>(n));
    }
    if (status) {
      result.ended = how_ended(*status);
      break;
    }
    if (Clock::now() >= deadline) {
      result.ended = "hung";
      break;
    }
  }
  result.out = without_cr(seen);
  return result;
}

// On a terminal a run reads what is typed and waits for a key at its end:
// neither the help, nor the version, nor a bad argument does either. What each
// argument asks for, and the bytes written, are the unit and the binary tests'.
TEST(CommandLineOnATerminal, EndsWithoutReadingOrWaiting) {
  const struct {
    const char* argument;
    const char* ended;
  } cases[] = {{"--help", "exit 0"}, {"--version", "exit 0"}, {"--x", "exit 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const Outcome r = run_on_terminal({c.argument});
    EXPECT_EQ(r.ended, c.ended);
    EXPECT_FALSE(r.out.empty());
    EXPECT_FALSE(contains(r.out, kAskNodes)) << r.out;
    EXPECT_FALSE(contains(r.out, kPause)) << r.out;
  }
}

// A run from a file operand on a terminal: nobody types, so it reads no key at
// its end either, and ends with what it listed.
TEST(FileOperandOnATerminal, ListsAndEndsWithoutWaiting) {
  char folder[] = "/tmp/progonka-test-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr) << std::strerror(errno);
  const std::string file = std::string(folder) + "/problem.txt";
  std::ofstream(file) << kWorkedExample;
  const Outcome r = run_on_terminal({file});
  ::unlink(file.c_str());
  ::rmdir(folder);
  EXPECT_EQ(r.ended, "exit 0");
  EXPECT_TRUE(r.out.ends_with(std::string(kHeader) + std::string(kWorkedValues))) << r.out;
  EXPECT_FALSE(contains(r.out, kPause)) << r.out;
}

// Standard output that cannot be written, at a terminal: nothing is asked for
// blind. The run ends at once with the message and status 1, no value read and
// no key waited for, whose prompts would not show either.
TEST(LostOutputAtATerminal, EndsTheRunAtTheFirstPrompt) {
  const Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(full.get(), 0);
  const struct {
    const char* output;
    int fd;
    int reason;
  } cases[] = {{"on a full device", full.get(), ENOSPC}, {"closed", -1, EBADF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const Outcome r = run_on_terminal({}, c.fd);
    EXPECT_EQ(r.ended, "exit 1");
    EXPECT_EQ(r.out, "progonka: ошибка записи в стандартный вывод: " +
                         system_reason(c.reason, "C.UTF-8") + "\n");
  }
}

// A value typed wrong is asked for again ---------------------------------

struct Conversation {
  const char* name;
  std::vector<Turn> turns;  // the last shows the pause prompt and types nothing
  int status;
};

void PrintTo(const Conversation& c, std::ostream* os) {
  *os << c.name;
}

std::string ask(std::size_t k) {
  return std::string(kPrompts[k]);
}

std::string again(std::size_t k) {
  return std::string(kAgain[k]);
}

std::string then(std::size_t k) {
  return std::string(kThen[k]);
}

std::string said(std::string_view message) {
  return "progonka: " + std::string(message) + "\n";
}

// The message for a value typed wrong with more after it on its line.
std::string said_dropped(std::string_view message) {
  return said(std::string(message) + std::string(kRestDropped));
}

std::string listed(std::string_view values) {
  return std::string(kHeader) + std::string(values) + std::string(kPause);
}

// The turns, then the rest of the worked example, a pair a line, to its listing.
std::vector<Turn> with_the_rest(std::vector<Turn> turns) {
  for (const auto& [k, typed] : {std::pair{2, "0 1\n"}, {3, "0 0\n"}, {4, "0 1\n"}, {5, "1 1\n"}})
    turns.push_back({ask(static_cast<std::size_t>(k)), typed});
  turns.push_back({listed("2.5\n0.75\n"), ""});
  return turns;
}

class TerminalRetry : public ::testing::TestWithParam<Conversation>, protected Terminal {};

// The whole screen, prompts, echo and messages in turn, is what it must be; the
// listing shows the values taken, and the status how the run ended.
TEST_P(TerminalRetry, AsksForTheValueTypedWrongAgain) {
  start_program(Session::own_terminal, {});
  ASSERT_FALSE(HasFatalFailure());
  std::string expected;
  converse(GetParam().turns, expected);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(wait_for_key_mode(true)) << "no pause for a key";
  type("k");
  const std::optional<int> status = wait_for_end();
  ASSERT_TRUE(status) << "the program did not end after the key";
  EXPECT_EQ(how_ended(*status), "exit " + std::to_string(GetParam().status));
  EXPECT_TRUE(read_until([&expected](std::string_view s) {
    return without_cr(s) == expected + "\n";
  })) << without_cr(seen_);
  expect_mode_restored();
}

INSTANTIATE_TEST_SUITE_P(
    Typos, TerminalRetry,
    ::testing::Values(
        Conversation{"FirstOfAPair",
                     with_the_rest({
                         {ask(0), "6\n"},
                         {ask(1), "0,5 6\n"},
                         {said_dropped("левая граница отрезка: «0,5» — не число; дробную часть "
                                       "отделяйте точкой: 0.5") +
                              again(1),
                          "0\n"},
                         {then(2), "6\n"},  // the pair's second value, asked for by name
                     }),
                     0},
        Conversation{"SecondOfAPair",
                     with_the_rest({
                         {ask(0), "6\n"},
                         {ask(1), "0 6x\n"},
                         {said("правая граница отрезка: «6x» — не число") + again(2), "6\n"},
                     }),
                     0},
        Conversation{"NOutOfRange",
                     {{ask(0), "0\n"},
                      {said("число узлов: «0» — должно быть от 1 до 2147483647") + again(0),
                       "5 0 5 0 1 0 0 0 0 1 2\n"},
                      {ask(1) + ask(2) + ask(3) + ask(4) + ask(5) + listed("4\n3\n"), ""}},
                     0},
        Conversation{
            "SeveralInARow",
            {{ask(0), "6 0 6\n"},
             {ask(1) + ask(2), "a\n"},
             {said("первый коэффициент краевого значения A: «a» — не число") + again(3), "b\n"},
             {said("первый коэффициент краевого значения A: «b» — не число") + again(3),
              "0 1 0 0 0 1 1 1\n"},
             {ask(3) + ask(4) + ask(5) + listed("2.5\n0.75\n"), ""}},
            0},
        Conversation{
            "MoreValuesOnTheLineAreDropped",
            {{ask(0), "6 0 6 0 1 x 5 5 5 5 5\n"},
             {ask(1) + ask(2) + ask(3) +
                  said_dropped("угловой коэффициент прямой p(x): «x» — не число") + again(5),
              "0 0 0 1 1 1\n"},
             {ask(4) + ask(5) + listed("2.5\n0.75\n"), ""}},
            0},
        // Ctrl+D: a message where the prompt or the echo left the cursor
        // within a line starts on a line of its own.
        Conversation{"EndOfInputAfterATypo",
                     {{ask(0), "6 x\n"},
                      {ask(1) + said("левая граница отрезка: «x» — не число") + again(1), "\x04"},
                      {"\n" + said("ввод закончился, не введено значение: левая граница отрезка") +
                           std::string(kPause),
                       ""}},
                     1},
        Conversation{"EndOfInputAtTheFirstPrompt",
                     {{ask(0), "\x04"},
                      {"\n" + said("ввод закончился, не введено значение: число узлов") +
                           std::string(kPause),
                       ""}},
                     1},
        Conversation{"EndOfInputAtTheStartOfALine",
                     {{ask(0), "6\n"},
                      {ask(1), "\x04"},
                      {said("ввод закончился, не введено значение: левая граница отрезка") +
                           std::string(kPause),
                       ""}},
                     1},
        // The first Ctrl+D hands "x" over with no line break, the second ends the input.
        Conversation{
            "TypoHandedOverWithoutEnter",
            {{ask(0), "x\x04\x04"},
             {"\n" + said("число узлов: «x» — не число") + again(0) + "\n" +
                  said("ввод закончился, не введено значение: число узлов") + std::string(kPause),
              ""}},
            1}),
    [](const ::testing::TestParamInfo<Conversation>& c) { return std::string(c.param.name); });

class EnterSendsCarriageReturn : public ::testing::Test, protected Terminal {};

// A terminal that does not turn the carriage return of Enter into a line feed
// (icrnl off, here with each key handed over at once): the line typed with a
// mistake ends at that carriage return, and what is typed next is read.
TEST_F(EnterSendsCarriageReturn, EndsTheLineDroppedAfterATypo) {
  start_program(Session::own_terminal, {});
  ASSERT_FALSE(HasFatalFailure());
  termios mode = before_;
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  ASSERT_EQ(::tcsetattr(terminal_.slave.get(), TCSANOW, &mode), 0);
  ASSERT_TRUE(read_until([](std::string_view s) { return contains(s, kAskNodes); })) << seen_;
  type("6 x 9 y\r");
  ASSERT_TRUE(read_until([](std::string_view s) { return contains(s, again(1)); }))
      << "not asked again; the terminal showed:\n"
      << seen_;
  type("0 6 0 1 0 0 0 1 1 1\r");
  const std::string listed = std::string(kHeader) + std::string(kWorkedValues);
  ASSERT_TRUE(read_until([](std::string_view s) { return contains(s, kPause); })) << seen_;
  const std::string shown = without_cr(seen_);
  EXPECT_TRUE(contains(shown, listed)) << shown;
  EXPECT_TRUE(contains(shown, said_dropped("левая граница отрезка: «x» — не число"))) << shown;
  ASSERT_TRUE(wait_for_key_mode(true)) << "no pause for a key";
  type("k");
  const std::optional<int> status = wait_for_end();
  ASSERT_TRUE(status) << "the program did not end after the key";
  EXPECT_EQ(how_ended(*status), "exit 0");
}

// Where standard output goes elsewhere, and with -q ------------------------

// What a file holds, from its start.
std::string contents(int fd) {
  std::string all;
  char chunk[4096];
  ssize_t n = 0;
  for (off_t at = 0; (n = ::pread(fd, chunk, sizeof chunk, at)) > 0; at += n)
    all.append(chunk, static_cast<std::size_t>(n));
  return all;
}

// The worked example typed a pair a line, from prompt k on, each after its prompt.
std::vector<Turn> worked_turns(std::size_t k) {
  const char* typed[] = {"6\n", "0 6\n", "0 1\n", "0 0\n", "0 1\n", "1 1\n"};
  std::vector<Turn> turns;
  for (; k < std::size(typed); ++k)
    turns.push_back({ask(k), typed[k]});
  return turns;
}

std::vector<Turn> joined(std::vector<Turn> turns, const std::vector<Turn>& more) {
  turns.insert(turns.end(), more.begin(), more.end());
  return turns;
}

// A run at a terminal whose standard output goes to a file, or with -q.
struct Routed {
  const char* name;
  std::vector<std::string> arguments;
  bool to_file;             // standard output to a file, not to the terminal
  std::vector<Turn> turns;  // on the terminal; the last types nothing
  bool pauses;              // the run ends at a pause for a key, or else by itself
  std::string file;         // what the file holds at the end
  int status;
};

void PrintTo(const Routed& c, std::ostream* os) {
  *os << c.name;
}

class RoutedDialogue : public ::testing::TestWithParam<Routed>, protected Terminal {};

// The terminal shows every prompt, second try and the pause prompt, in turn with
// the echo and the messages; the file gets what a run on the terminal writes
// there without -q, and the listed values alone with it.
TEST_P(RoutedDialogue, ThePersonTypingSeesThePrompts) {
  const Routed& c = GetParam();
  const Fd file(::memfd_create("standard output", MFD_CLOEXEC));
  ASSERT_GE(file.get(), 0);
  Conditions conditions;
  conditions.arguments = c.arguments;
  start_program(Session::own_terminal, conditions,
                c.to_file ? std::optional<int>(file.get()) : std::nullopt);
  ASSERT_FALSE(HasFatalFailure());
  std::string expected;
  converse(c.turns, expected);
  ASSERT_FALSE(HasFatalFailure());
  if (c.pauses) {
    ASSERT_TRUE(wait_for_key_mode(true)) << "no pause for a key";
    type("k");
    expected += "\n";
  }
  const std::optional<int> status = wait_for_end();
  ASSERT_TRUE(status) << (c.pauses ? "the program did not end after the key"
                                   : "the program did not end by itself");
  EXPECT_EQ(how_ended(*status), "exit " + std::to_string(c.status));
  EXPECT_TRUE(read_until([&expected](std::string_view s) { return without_cr(s) == expected; }))
      << without_cr(seen_);
  if (c.to_file) {
    EXPECT_EQ(contents(file.get()), c.file);
  }
  expect_mode_restored();
}

const std::string kAllAsked = ask(0) + ask(1) + ask(2) + ask(3) + ask(4) + ask(5);
const std::string kListed = std::string(kHeader) + std::string(kWorkedValues);
const std::string kPaused = std::string(kPause) + "\n";
const std::vector<Turn> kSecondTry = {
    {ask(0), "6\n"},
    {ask(1), "0,5 6\n"},
    {said_dropped("левая граница отрезка: «0,5» — не число; дробную часть отделяйте точкой: 0.5") +
         again(1),
     "0\n"},
    {then(2), "6\n"},
};

INSTANTIATE_TEST_SUITE_P(
    Runs, RoutedDialogue,
    ::testing::Values(
        Routed{"PromptsAndPauseShownTooTheFileAsBefore",
               {},
               true,
               joined(worked_turns(0), {{std::string(kPause), ""}}),
               true,
               kAllAsked + kListed + kPaused,
               0},
        Routed{"SecondTryShownTooTheFileHasItsPrompts",
               {},
               true,
               joined(kSecondTry, joined(worked_turns(2), {{std::string(kPause), ""}})),
               true,
               ask(0) + ask(1) + again(1) + then(2) + ask(2) + ask(3) + ask(4) + ask(5) + kListed +
                   kPaused,
               0},
        Routed{"QuietFileHoldsTheValuesAlone",
               {"-q"},
               true,
               joined(worked_turns(0), {{"", ""}}),
               false,
               std::string(kWorkedValues),
               0},
        Routed{"QuietSecondTry",
               {"-q"},
               true,
               joined(kSecondTry, joined(worked_turns(2), {{"", ""}})),
               false,
               std::string(kWorkedValues),
               0},
        Routed{"QuietEndOfInput",
               {"-q"},
               true,
               {{ask(0), "\x04"},
                {"\n" + said("ввод закончился, не введено значение: число узлов"), ""}},
               false,
               "",
               1},
        Routed{"QuietOnTheTerminal",
               {"-q"},
               false,
               joined(worked_turns(0), {{std::string(kWorkedValues), ""}}),
               false,
               "",
               0}),
    [](const ::testing::TestParamInfo<Routed>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace sweep::testing
