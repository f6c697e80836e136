// The built program on a Linux host whose standard output cannot be written, or
// whose standard input cannot be read: the message says the system's reason, in
// the language of the locale's messages and the set the texts go out in.

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.hpp"
#include "posix_process.hpp"
#include "program.hpp"

namespace sweep::testing {
namespace {

// How standard output fails, and the error number the system gives for it.
enum class Lost { full_device, closed, closed_pipe };

struct LostCase {
  Lost lost;
  int errnum;
  const char* locale;
  // LANGUAGE, where the messages are asked for in another language than the
  // locale's, and a locale whose set is the same and whose language is that one.
  const char* language = nullptr;
  const char* language_locale = nullptr;
};

void PrintTo(const LostCase& c, std::ostream* os) {
  *os << c.errnum << " under " << c.locale;
  if (c.language) *os << " with LANGUAGE=" << c.language;
}

// The set of a locale, as its programs get it.
std::string charset_of(const char* locale) {
  const locale_t loc = newlocale(LC_ALL_MASK, locale, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr))
    throw std::runtime_error("no locale " + std::string(locale));
  std::string set = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return set;
}

// UTF-8 text in the set the program writes its texts in under locale: that
// locale's, or UTF-8 where it has no Cyrillic (C).
std::string in_texts_set(std::string_view utf8, const char* locale) {
  const std::string set = charset_of(locale);
  if (set == "ANSI_X3.4-1968" || set == "UTF-8") return std::string(utf8);
  return converted(utf8, set.c_str(), "UTF-8");
}

// The message as the program writes it under the case's locale, with the
// system's reason there, as the C library gives it: in the locale's set.
std::string expected_message(const LostCase& c) {
  const std::string reason =
      system_reason(c.errnum, c.language_locale ? c.language_locale : c.locale);
  return in_texts_set("progonka: ошибка записи в стандартный вывод: ", c.locale) + reason + "\n";
}

std::vector<std::string> environment_of(const LostCase& c) {
  std::vector<std::string> env = environment(c.locale);
  if (c.language) env.push_back(std::string("LANGUAGE=") + c.language);
  return env;
}

struct Ended {
  std::string how, err;
};

Ended run_losing_output(const LostCase& c) {
  int in[2], err[2], out[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe2 failed");
  Conditions conditions;
  switch (c.lost) {
    case Lost::full_device:
      out[1] = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case Lost::closed:
      break;  // -1: the program starts with it closed
    case Lost::closed_pipe:
      if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
      ::close(out[0]);  // no reader, and SIGPIPE ignored: the write gives EPIPE
      conditions.ignored_signal = SIGPIPE;
      break;
  }
  Fd in_read(in[0]), in_write(in[1]), err_read(err[0]), err_write(err[1]), out_write(out[1]);
  Child child(start(environment_of(c), in_read.get(), out_write.get(), err_write.get(),
                    Session::shared, conditions));
  in_read.reset();
  err_write.reset();
  out_write.reset();
  constexpr std::string_view kInput = "6 0 6 0 1 0 0 0 1 1 1\n";
  EXPECT_EQ(::write(in_write.get(), kInput.data(), kInput.size()),
            static_cast<ssize_t>(kInput.size()));
  in_write.reset();
  Ended ended;
  char chunk[4096];
  for (ssize_t n; (n = ::read(err_read.get(), chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    ended.err.append(chunk, static_cast<std::size_t>(n));
  }
  const std::optional<int> status = child.wait_until(Clock::now() + kRunLimit);
  ended.how = status ? how_ended(*status) : "hung";
  return ended;
}

class LostOutput : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostOutput, SaysTheSystemsReason) {
  const LostCase& c = GetParam();
  for (const char* locale : {c.locale, c.language_locale})
    if (locale && !locale_installed(locale))
      GTEST_SKIP() << "locale " << locale << " is not installed";
  const Ended r = run_losing_output(c);
  EXPECT_EQ(r.how, "exit 1");
  EXPECT_EQ(r.err, expected_message(c));
}

INSTANTIATE_TEST_SUITE_P(Reasons, LostOutput,
                         ::testing::Values(LostCase{Lost::full_device, ENOSPC, "C"},
                                           LostCase{Lost::full_device, ENOSPC, "ru_RU.UTF-8"},
                                           LostCase{Lost::full_device, ENOSPC, kWindows1251Locale},
                                           LostCase{Lost::closed, EBADF, "C"},
                                           LostCase{Lost::closed, EBADF, "ru_RU.UTF-8"},
                                           LostCase{Lost::closed, EBADF, kWindows1251Locale},
                                           LostCase{Lost::closed_pipe, EPIPE, "C"},
                                           LostCase{Lost::closed_pipe, EPIPE, "ru_RU.UTF-8"},
                                           LostCase{Lost::closed_pipe, EPIPE, kWindows1251Locale}));

// Reasons with letters that Windows-1251 lacks, in sets of every kind: each
// letter as the system gives it, none a "?".
INSTANTIATE_TEST_SUITE_P(Languages, LostOutput,
                         ::testing::Values(LostCase{Lost::full_device, ENOSPC, "de_DE.UTF-8"},
                                           LostCase{Lost::full_device, ENOSPC, "fr_FR.UTF-8"},
                                           LostCase{Lost::full_device, ENOSPC, "pl_PL.UTF-8"},
                                           LostCase{Lost::full_device, ENOSPC, "ja_JP.SJIS"},
                                           LostCase{Lost::full_device, ENOSPC, "zh_CN.GB18030"},
                                           LostCase{Lost::full_device, ENOSPC, "ru_RU.UTF-8", "de",
                                                    "de_DE.UTF-8"},
                                           LostCase{Lost::full_device, ENOSPC, "ru_RU.KOI8-R"}));

// The same reason with letters outside ASCII, where the texts go out in UTF-8
// but the locale's set is another: converted from that set.
TEST(LostOutputLanguage, FromASetTheTextsDoNotGoOutIn) {
  const char* locale = "de_DE.ISO-8859-1";
  if (!locale_installed(locale)) GTEST_SKIP() << "locale " << locale << " is not installed";
  const Ended r = run_losing_output({Lost::full_device, ENOSPC, locale});
  EXPECT_EQ(r.how, "exit 1");
  const std::string reason = converted(system_reason(ENOSPC, locale), "UTF-8", "ISO-8859-1");
  EXPECT_EQ(r.err, "progonka: ошибка записи в стандартный вывод: " + reason + "\n");
}

// Standard input that cannot be read (progonka < /, a directory): the message
// says why, as for a write.
class UnreadableInputUnderALocale : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreadableInputUnderALocale, SaysTheSystemsReason) {
  const char* locale = GetParam();
  if (!locale_installed(locale)) GTEST_SKIP() << "locale " << locale << " is not installed";
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  Fd err_read(err[0]), err_write(err[1]);
  Fd directory(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(directory.get(), 0);
  Child child(
      start(environment(locale), directory.get(), nowhere.get(), err_write.get(), Session::shared));
  err_write.reset();
  std::string said;
  char chunk[4096];
  for (ssize_t n; (n = ::read(err_read.get(), chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(chunk, static_cast<std::size_t>(n));
  }
  const std::optional<int> status = child.wait_until(Clock::now() + kRunLimit);
  EXPECT_EQ(status ? how_ended(*status) : "hung", "exit 1");
  EXPECT_EQ(said, in_texts_set("progonka: число узлов: ошибка чтения ввода: ", locale) +
                      system_reason(EISDIR, locale) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Locales, UnreadableInputUnderALocale,
                         ::testing::Values("C", "ru_RU.UTF-8", kWindows1251Locale, "de_DE.UTF-8"));

// Under a Russian locale the system's reason is Russian where its translations
// are installed; without them the program can only give the English one.
TEST(LostOutputLanguage, RussianUnderARussianLocale) {
  if (!locale_installed("ru_RU.UTF-8")) GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
  const std::string russian = system_reason(ENOSPC, "ru_RU.UTF-8");
  if (russian == system_reason(ENOSPC, "C"))
    GTEST_SKIP() << "the C library's Russian texts (libc-l10n) are not installed";
  const Ended r = run_losing_output({Lost::full_device, ENOSPC, "ru_RU.UTF-8"});
  EXPECT_NE(r.err.find(russian), std::string::npos) << r.err;
}

}  // namespace
}  // namespace sweep::testing
