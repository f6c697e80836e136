// The built program on a Linux host under other locales, and on a
// pseudo-terminal, where it converts its texts and waits for a key.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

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

// Whatever the locale, a pipe gets the same Windows-1251 bytes as under "C".
TEST(PipedLocales, GiveWhatTheCLocaleGives) {
  const Outcome c = run_program({.input = kWorkedExample});
  for (const char* locale : {"C.UTF-8", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!locale_installed(locale)) GTEST_SKIP() << "locale " << locale << " is not installed";
    const Outcome r = run_program({.input = kWorkedExample, .locale = locale});
    EXPECT_EQ(r.ended, "exit 0");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// A Russian locale has "," for its decimal point; the program still reads and
// writes "." and gives what it gives in the C locale.
TEST(PipedLocales, ARussianLocaleKeepsThePointAsDecimalSeparator) {
  if (!locale_installed("ru_RU.UTF-8")) GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  constexpr std::string_view kInput = "6 0 6 0 1 0 0 0 0.5 1 1\n";
  const Outcome c = run_program({.input = kInput});
  const Outcome ru = run_program({.input = kInput, .locale = "ru_RU.UTF-8"});
  EXPECT_EQ(ru.ended, "exit 0");
  EXPECT_EQ(ru.err, "");
  EXPECT_EQ(ru.out, c.out);
  const std::string header = cp1251(kHeader);
  const std::size_t at = ru.out.find(header);
  ASSERT_NE(at, std::string::npos) << ru.out;
  const std::string values = ru.out.substr(at + header.size());
  EXPECT_TRUE(contains(values, ".")) << values;
  EXPECT_FALSE(contains(values, ",")) << values;
}

// Typed UTF-8 (as the C locale, too, takes it) is quoted in Windows-1251: a
// character that has no form there, or that cannot be seen, is shown as "?", one
// for each, never dropped or replaced by a lookalike.
TEST(PipedLocales, QuotesEachCharacterThatCannotBeShownAsQuestionMark) {
  const struct {
    std::string_view typed, shown;
  } cases[] = {
      {"\u0448\u0435\u0441\u0442\u044C", "шесть"},
      {"6\u200B", "6?"},  // a zero-width space
      {"6\uFEFF", "6?"},  // a byte-order mark within the input
      {"\uFEFF\uFEFF"
       "6",
       "?6"},                    // a mark at the start, then another
      {"\uFF16", "?"},           // a fullwidth digit
      {"\uFF11.\uFF15", "?.?"},  // and more of them
      {"1\u00AD"
       "5",
       "1?5"},                 // a soft hyphen
      {"6\u0301", "6?"},       // a combining acute accent
      {"\u0435\u0308", "е?"},  // е and a combining diaeresis, not ё
      {"1\u00A0"
       "5",
       "1?5"},            // a no-break space
      {"6\u2060", "6?"},  // a word joiner
      {"\xFF\xFE"
       "1",
       "??1"},  // bytes that are no UTF-8
  };
  for (const char* locale : {"C", "C.UTF-8", "ru_RU.UTF-8"}) {
    if (!locale_installed(locale)) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + std::string(c.shown));
      const std::string input = std::string(c.typed) + " 0 6 0 1 0 0 0 1 1 1\n";
      const Outcome r = run_program({.input = input, .locale = locale});
      EXPECT_EQ(r.ended, "exit 1");
      EXPECT_EQ(r.err, cp1251("sweep: число узлов: «" + std::string(c.shown) + "» — не число\n"));
    }
  }
}

// On a terminal -----------------------------------------------------------

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The worked example typed on a pseudo-terminal under a UTF-8 locale, up to the
// pause, where the program waits for a key.
class TerminalRun : public ::testing::Test {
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
    EXPECT_TRUE(shown.ends_with(std::string(kAskF) + std::string(kHeader) +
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
}  // namespace sweep::testing
