// The built program's character set on a Linux host: it follows LC_CTYPE
// whatever the other categories are; where the locale named for it cannot be
// loaded, or memory runs short while it is set up, the texts go out in UTF-8
// and one line on standard error says so; they never change set unsaid.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.hpp"
#include "posix_process.hpp"
#include "program.hpp"

namespace sweep::testing {
namespace {

constexpr std::string_view kInput = "6 0 6 0 1 0 0 0 1 1 1\n";

// UTF-8 text in another set, as the system's converter spells it there.
std::string in_set(std::string_view utf8, const char* charset) {
  return converted(utf8, (std::string(charset) + "//TRANSLIT").c_str(), "UTF-8");
}

// The line that says the texts go out in UTF-8 in place of locale's set.
std::string fallback_line(std::string_view locale) {
  return "progonka: не удалось загрузить локаль «" + std::string(locale) +
         "»; тексты выводятся в UTF-8\n";
}

// A locale name no system has.
constexpr const char* kNoSuchLocale = "xx_XX.UTF-8";

struct CategoryCase {
  std::vector<std::string> environment;
  const char* ctype_locale;     // the locale LC_CTYPE takes
  const char* charset;          // its set, which the texts go out in
  const char* messages_locale;  // the locale LC_MESSAGES takes
};

void PrintTo(const CategoryCase& c, std::ostream* os) {
  for (const std::string& variable : c.environment)
    *os << variable << ' ';
}

class CategoryNotLoaded : public ::testing::TestWithParam<CategoryCase> {};

// A bad command line's message, in LC_CTYPE's set (KOI8-R has no «»); and a
// write error's reason in the language of LC_MESSAGES, where only another
// category is the one that cannot be loaded.
TEST_P(CategoryNotLoaded, TheSetFollowsLcCtype) {
  const CategoryCase& c = GetParam();
  if (!locale_installed(c.ctype_locale))
    GTEST_SKIP() << "locale " << c.ctype_locale << " is not installed";
  const Outcome bad =
      run_program({.input = "", .arguments = {"--foo"}, .environment = c.environment});
  EXPECT_EQ(bad.ended, "exit 2");
  EXPECT_EQ(bad.err, in_set("progonka: неизвестный параметр «--foo»; справка: progonka --help\n",
                            c.charset));

  const Outcome lost =
      run_program({.input = kInput, .environment = c.environment, .output_fails = true});
  EXPECT_EQ(lost.ended, "exit 1");
  // The reason in the language of LC_MESSAGES: that of LC_CTYPE, in its set, or
  // C's, in ASCII.
  const std::string reason = system_reason(ENOSPC, c.messages_locale);
  EXPECT_EQ(lost.err,
            in_set("progonka: ошибка записи в стандартный вывод: ", c.charset) + reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Categories, CategoryNotLoaded,
    ::testing::Values(
        CategoryCase{{"LANG=ru_RU.CP1251", std::string("LC_TIME=") + kNoSuchLocale},
                     "ru_RU.CP1251",
                     "CP1251",
                     "ru_RU.CP1251"},
        CategoryCase{{"LANG=ru_RU.CP1251", std::string("LC_NUMERIC=") + kNoSuchLocale},
                     "ru_RU.CP1251",
                     "CP1251",
                     "ru_RU.CP1251"},
        CategoryCase{{std::string("LC_MESSAGES=") + kNoSuchLocale, "LANG=ru_RU.KOI8-R"},
                     "ru_RU.KOI8-R",
                     "KOI8-R",
                     "C"},
        CategoryCase{{"LC_CTYPE=ru_RU.CP1251", std::string("LANG=") + kNoSuchLocale},
                     "ru_RU.CP1251",
                     "CP1251",
                     "C"}));

// A locale named for LC_CTYPE that is not installed: UTF-8, said once; not said
// where its name asks for UTF-8, which is what the texts get.
TEST(LocaleNotLoaded, TheTextsGoOutInUtf8AndOneLineSaysSo) {
  const Outcome whole = run_program({.input = kInput, .locale = "C.UTF-8"});
  ASSERT_EQ(whole.ended, "exit 0");
  for (const std::string_view locale : {"xx_XX.CP1251", "xx_XX", "xx_XX.KOI8-R@euro"}) {
    SCOPED_TRACE(locale);
    for (const std::string_view variable : {"LC_ALL=", "LC_CTYPE=", "LANG="}) {
      SCOPED_TRACE(variable);
      const Outcome r = run_program(
          {.input = kInput, .environment = {std::string(variable) + std::string(locale)}});
      EXPECT_EQ(r.ended, "exit 0");
      EXPECT_EQ(r.out, whole.out);
      EXPECT_EQ(r.err, fallback_line(locale));
    }
  }
  const Outcome utf8 = run_program({.input = kInput, .locale = kNoSuchLocale});
  EXPECT_EQ(utf8.out, whole.out);
  EXPECT_EQ(utf8.err, "");
  // The name is quoted as typed text is: what would not show as itself is "?".
  const Outcome odd = run_program(
      {.input = "", .arguments = {"--version"}, .environment = {"LANG=x\x1b[2Jy\xD0\xB6"}});
  EXPECT_EQ(odd.ended, "exit 0");
  EXPECT_EQ(odd.err, fallback_line("x?[2Jy??"));
}

// What --help says of a locale that cannot be loaded is what its own run does:
// the help in UTF-8 after the one line, or with none where the name says UTF-8.
TEST(LocaleNotLoaded, TheHelpSaysWhatItsRunDoes) {
  const Outcome utf8 = run_program({.input = "", .arguments = {"--help"}, .locale = "C.UTF-8"});
  ASSERT_EQ(utf8.ended, "exit 0");
  EXPECT_NE(utf8.out.find("Если локаль не загружается, тексты тоже идут в UTF-8, а если её имя "
                          "не говорит\nUTF-8, сначала об этом сообщает строка в стандартном "
                          "потоке ошибок."),
            std::string::npos)
      << utf8.out;
  for (const char* locale : {"xx_XX.CP1251", kNoSuchLocale}) {
    SCOPED_TRACE(locale);
    const Outcome r = run_program({.input = "", .arguments = {"--help"}, .locale = locale});
    EXPECT_EQ(r.ended, "exit 0");
    EXPECT_EQ(r.out, utf8.out);
    EXPECT_EQ(r.err, std::string_view(locale) == kNoSuchLocale ? "" : fallback_line(locale));
  }
}

// How a run under a Windows-1251 locale may end when memory runs short: with
// the texts in that set; or in UTF-8 after the one line that says so; with
// status 0 and all of the output, or status 1, one line more and part of it.
class ShortMemory {
 public:
  ShortMemory()
      : cp1251_(run_program({.input = kInput, .locale = kWindows1251Locale})),
        utf8_(run_program({.input = kInput, .locale = "C.UTF-8"})) {
    EXPECT_EQ(cp1251_.ended, "exit 0");
    EXPECT_EQ(utf8_.ended, "exit 0");
  }

  // Whether r said that it fell back.
  bool check(const Outcome& r) const {
    const std::string said = fallback_line(kWindows1251Locale);
    const bool fell_back = r.err.starts_with(said);
    const std::string rest = fell_back ? r.err.substr(said.size()) : r.err;
    const Outcome& whole = fell_back ? utf8_ : cp1251_;
    if (r.ended == "exit 0") {
      EXPECT_EQ(r.out, whole.out) << (fell_back ? "after the line that says UTF-8" : "unsaid");
      EXPECT_EQ(rest, "");
    } else {
      EXPECT_EQ(r.ended, "exit 1") << r.err;
      EXPECT_TRUE(whole.out.starts_with(r.out)) << r.out;
      EXPECT_TRUE(rest.starts_with("progonka: ")) << r.err;
      EXPECT_EQ(rest.find('\n'), rest.size() - 1) << r.err;
    }
    return fell_back;
  }

 private:
  Outcome cp1251_, utf8_;
};

// Each of the first allocations of the process fails in turn, the C library's
// among them: those of the locale and its converters.
TEST(ShortMemoryAtTheLocale, AFailedAllocationKeepsTheSetOrSaysSo) {
#ifndef SWEEP_FAIL_MALLOC
  GTEST_SKIP() << "no failing allocator beside a sanitizer's runtime";
#else
  const ShortMemory runs;
  int fell_back = 0;
  for (int n = 1; n <= 80; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    const Outcome r = run_program({.input = kInput,
                                   .environment = {std::string("LC_ALL=") + kWindows1251Locale,
                                                   std::string("LD_PRELOAD=") + SWEEP_FAIL_MALLOC,
                                                   "SWEEP_FAIL_MALLOC_AT=" + std::to_string(n)}});
    fell_back += runs.check(r) ? 1 : 0;
  }
  RecordProperty("fell_back", fell_back);
#endif
}

// Address spaces in which the program starts but the locale's archive may not
// be mapped.
TEST(ShortMemoryAtTheLocale, ASmallAddressSpaceKeepsTheSetOrSaysSo) {
  const ShortMemory runs;
  for (std::uint64_t limit = 5632u << 10; limit <= 12u << 20; limit += 128u << 10) {
    SCOPED_TRACE(limit);
    const Outcome r = run_program({.input = kInput, .address_space = limit});
    if (r.ended == "exit 127" && !r.err.starts_with("progonka")) continue;  // did not start
    runs.check(r);
  }
}

}  // namespace
}  // namespace sweep::testing
