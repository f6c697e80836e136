// The command line: what each argument asks for, and what the program does then.

#include "console/command_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.hpp"
#include "fake_host.hpp"
#include "format/lines.hpp"
#include "run.hpp"

namespace sweep {
namespace {

using console::parse_command_line;
using console::Request;
using testing::cp1251;
using testing::FakeHost;

// In the order of the dialogue: N = 6, x1 = 0, xn = 6, a1 = 0, a2 = 1, k1 = 0, c1 = 0, k2 = 0, c2
// = 1, k3 = 1, c3 = 1. The hosts below have it waiting even where no input should be read, so that
// a run which reads has something to take and shows itself.
constexpr std::string_view kWorkedExample = "6 0 6 0 1 0 0 0 1 1 1\n";

// What a command line is read as; an empty problem, option or value: none.
struct Expected {
  Request request = Request::run;
  std::size_t at = 0;
  std::size_t from = 0;
  const char* option = nullptr;  // with bad_value
  const char* value = nullptr;   // with bad_value, where one was given
  bool quiet = false, all = false, table = false;
  int digits = 6;
  const char* problem = nullptr;
};

// As GNU getopt_long reads them, in order: the table runs against glibc's on
// Linux and MinGW-w64's on Windows.
TEST(CommandLine, TheFirstArgumentThatDecidesDecides) {
  using R = Request;
  const struct {
    std::vector<const char*> args;
    bool slash;
    Expected expected;
  } cases[] = {
      {{}, false, {}},
      {{"--"}, false, {}},
      {{"-h"}, false, {.request = R::help}},
      {{"--help"}, false, {.request = R::help}},
      {{"-V"}, false, {.request = R::version}},
      {{"--version"}, false, {.request = R::version}},
      // A long option cut to a prefix that names it alone: each begins with a
      // letter of its own.
      {{"--h"}, false, {.request = R::help}},
      {{"--hel"}, false, {.request = R::help}},
      {{"--v"}, false, {.request = R::version}},
      {{"--vers"}, false, {.request = R::version}},
      {{"--qu"}, false, {.quiet = true}},
      {{"--a", "--t"}, false, {.all = true, .table = true}},
      {{"--d", "5"}, false, {.digits = 5}},
      {{"--helpx"}, false, {.request = R::unknown_option}},
      {{"--HELP"}, false, {.request = R::unknown_option}},
      {{"--foo"}, false, {.request = R::unknown_option}},
      {{"---"}, false, {.request = R::unknown_option}},
      // A value for an option that takes none.
      {{"--help=yes"}, false, {.request = R::unknown_option}},
      {{"--hel=yes"}, false, {.request = R::unknown_option}},
      {{"--version="}, false, {.request = R::unknown_option}},
      {{"--quiet=x"}, false, {.request = R::unknown_option}},
      {{"-q", "--table="}, false, {.request = R::unknown_option, .at = 1}},
      {{"--a=1", "--help"}, false, {.request = R::unknown_option}},
      {{"--=x"}, false, {.request = R::unknown_option}},
      // Short options in one group: the first that decides does; from is where
      // an unknown one begins.
      {{"-qta"}, false, {.quiet = true, .all = true, .table = true}},
      {{"-q", "-a", "-t"}, false, {.quiet = true, .all = true, .table = true}},
      {{"--quiet", "--all", "--table"}, false, {.quiet = true, .all = true, .table = true}},
      {{"-hV"}, false, {.request = R::help}},
      {{"-Vh"}, false, {.request = R::version}},
      {{"-hx"}, false, {.request = R::help}},
      {{"-qh"}, false, {.request = R::help}},
      {{"-help"}, false, {.request = R::help}},
      {{"-xh"}, false, {.request = R::unknown_option, .from = 1}},
      {{"-qx"}, false, {.request = R::unknown_option, .from = 2}},
      {{"-version"}, false, {.request = R::unknown_option, .from = 1}},
      {{"-v"}, false, {.request = R::unknown_option, .from = 1}},
      {{"-?"}, false, {.request = R::unknown_option, .from = 1}},
      {{"-\xD1\x88h"}, false, {.request = R::unknown_option, .from = 1}},  // "-шh" in UTF-8
      // The digits, in the option's argument or the next.
      {{"-d", "17"}, false, {.digits = 17}},
      {{"-d17"}, false, {.digits = 17}},
      {{"-d", "1"}, false, {.digits = 1}},
      {{"-qd", "3"}, false, {.quiet = true, .digits = 3}},
      {{"-tqd9"}, false, {.quiet = true, .table = true, .digits = 9}},
      {{"--digits", "17"}, false, {.digits = 17}},
      {{"--digits=17"}, false, {.digits = 17}},
      {{"--dig=exact"}, false, {.digits = format::kShortest}},
      {{"-dexact"}, false, {.digits = format::kShortest}},
      {{"-d", "017"}, false, {.digits = 17}},      // decimal digits, whatever their number
      {{"-d5", "-d", "7"}, false, {.digits = 7}},  // the last one given
      {{"-d", "exact", "-d8"}, false, {.digits = 8}},
      // A value missing, or not one -d takes: the option as typed, and its value.
      {{"-d"}, false, {.request = R::bad_value, .option = "-d"}},
      {{"-qd"}, false, {.request = R::bad_value, .option = "-d"}},
      {{"-q", "-d"}, false, {.request = R::bad_value, .at = 1, .option = "-d"}},
      {{"--digits"}, false, {.request = R::bad_value, .option = "--digits"}},
      {{"--d"}, false, {.request = R::bad_value, .option = "--d"}},
      {{"-d", "0"}, false, {.request = R::bad_value, .option = "-d", .value = "0"}},
      {{"-d", "18"}, false, {.request = R::bad_value, .option = "-d", .value = "18"}},
      {{"-d18"}, false, {.request = R::bad_value, .option = "-d", .value = "18"}},
      {{"-qd0"}, false, {.request = R::bad_value, .option = "-d", .value = "0"}},
      {{"--digits=x"}, false, {.request = R::bad_value, .option = "--digits", .value = "x"}},
      {{"--dig=18"}, false, {.request = R::bad_value, .option = "--dig", .value = "18"}},
      {{"--digits", "0"}, false, {.request = R::bad_value, .option = "--digits", .value = "0"}},
      {{"--digits="}, false, {.request = R::bad_value, .option = "--digits", .value = ""}},
      {{"-d", ""}, false, {.request = R::bad_value, .option = "-d", .value = ""}},
      {{"-d", "+5"}, false, {.request = R::bad_value, .option = "-d", .value = "+5"}},
      {{"-d", " 5"}, false, {.request = R::bad_value, .option = "-d", .value = " 5"}},
      {{"-d", "5x"}, false, {.request = R::bad_value, .option = "-d", .value = "5x"}},
      {{"-d", "-5"}, false, {.request = R::bad_value, .option = "-d", .value = "-5"}},
      {{"-d", "00"}, false, {.request = R::bad_value, .option = "-d", .value = "00"}},
      {{"-d", "EXACT"}, false, {.request = R::bad_value, .option = "-d", .value = "EXACT"}},
      {{"-d", "exac"}, false, {.request = R::bad_value, .option = "-d", .value = "exac"}},
      {{"-d", "99999999999999999999"},
       false,
       {.request = R::bad_value, .option = "-d", .value = "99999999999999999999"}},
      // The next argument is the value, whatever it looks like.
      {{"-d", "--help"}, false, {.request = R::bad_value, .option = "-d", .value = "--help"}},
      {{"-d", "18", "--help"}, false, {.request = R::bad_value, .option = "-d", .value = "18"}},
      {{"--help", "-d", "18"}, false, {.request = R::help}},
      {{"-d", "5", "-x"}, false, {.request = R::unknown_option, .at = 2, .from = 1}},
      {{"-x", "-d"}, false, {.request = R::unknown_option, .from = 1}},
      // One operand, the problem's file, before, between or after the options;
      // "-" is standard input; after "--", only operands.
      {{"-"}, false, {.problem = "-"}},
      {{"foo"}, false, {.problem = "foo"}},
      {{""}, false, {.problem = ""}},
      {{"задача.txt", "-q"}, false, {.quiet = true, .problem = "задача.txt"}},
      {{"-q", "f", "-t"}, false, {.quiet = true, .table = true, .problem = "f"}},
      {{"-d", "3", "f"}, false, {.digits = 3, .problem = "f"}},
      {{"--", "-q"}, false, {.problem = "-q"}},
      {{"-t", "--", "-q"}, false, {.table = true, .problem = "-q"}},
      {{"--", "-h"}, false, {.problem = "-h"}},
      {{"--", "--"}, false, {.problem = "--"}},
      {{"--", "-"}, false, {.problem = "-"}},
      {{"--", ""}, false, {.problem = ""}},
      {{"f", "--"}, false, {.problem = "f"}},
      {{"a", "b"}, false, {.request = R::extra_operand, .at = 1}},
      {{"a", "-q", "b"}, false, {.request = R::extra_operand, .at = 2}},
      {{"a", "--", "b"}, false, {.request = R::extra_operand, .at = 2}},
      {{"--", "a", "b"}, false, {.request = R::extra_operand, .at = 2}},
      {{"-", "-"}, false, {.request = R::extra_operand, .at = 1}},
      {{"--", "foo", "--bar"}, false, {.request = R::extra_operand, .at = 2}},
      // In order: the first that decides, an operand too.
      {{"--help", "--foo"}, false, {.request = R::help}},
      {{"--hel", "-x"}, false, {.request = R::help}},
      {{"--version", "--help"}, false, {.request = R::version}},
      {{"--foo", "--help"}, false, {.request = R::unknown_option}},
      {{"-xh", "--help"}, false, {.request = R::unknown_option, .from = 1}},
      {{"foo", "--version"}, false, {.request = R::version, .at = 1}},
      {{"-", "-h"}, false, {.request = R::help, .at = 1}},
      {{"a", "b", "--help"}, false, {.request = R::extra_operand, .at = 1}},
      {{"a", "--help", "b"}, false, {.request = R::help, .at = 1}},
      {{"a", "b", "-d"}, false, {.request = R::extra_operand, .at = 1}},
      // Where "/" begins an option too.
      {{"/?"}, true, {.request = R::help}},
      {{"/?"}, false, {.problem = "/?"}},
      {{"/h"}, true, {.request = R::unknown_option}},
      {{"/h"}, false, {.problem = "/h"}},
      {{"-h"}, true, {.request = R::help}},
      {{"--hel"}, true, {.request = R::help}},
      {{"/?", "-x"}, true, {.request = R::help}},
      {{"-V", "/?"}, true, {.request = R::version}},
      {{"f", "/?"}, true, {.request = R::help, .at = 1}},
      {{"-q", "/x"}, true, {.request = R::unknown_option, .at = 1}},
      {{"--", "/?"}, true, {.problem = "/?"}},
      {{"-d", "/?"}, true, {.request = R::bad_value, .option = "-d", .value = "/?"}},
      {{"/??"}, true, {.request = R::unknown_option}},
      {{"a", "b"}, true, {.request = R::extra_operand, .at = 1}},
  };
  const auto text = [](const char* s) { return s == nullptr ? std::string("(none)") : s; };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* a : c.args)
      shown += std::string("[") + a + "]";
    SCOPED_TRACE(shown + (c.slash ? " with /" : ""));
    const console::CommandLine line = parse_command_line(c.args, c.slash);
    const Expected& e = c.expected;
    EXPECT_EQ(line.request, e.request);
    EXPECT_EQ(line.at, e.at);
    EXPECT_EQ(line.from, e.from);
    EXPECT_EQ(line.option, e.option == nullptr ? "" : e.option);
    EXPECT_EQ(text(line.value), text(e.value));
    EXPECT_EQ(line.choices.quiet, e.quiet);
    EXPECT_EQ(line.choices.all, e.all);
    EXPECT_EQ(line.choices.table, e.table);
    EXPECT_EQ(line.choices.digits, e.digits);
    EXPECT_EQ(text(line.choices.problem), text(e.problem));
    // What the line quotes is the arguments' own, not a copy that is gone.
    for (const char* p : {line.value, line.choices.problem, line.option.data()}) {
      if (p == nullptr || (p == line.option.data() && line.option == "-d")) continue;
      EXPECT_TRUE(std::any_of(c.args.begin(), c.args.end(), [p](const char* a) {
        return p >= a && p <= a + std::string_view(a).size();
      }));
    }
  }
}

// A run started with args on a host whose input waits to be read.
int run_with(FakeHost& host, std::vector<const char*> args) {
  return run(host, {.arguments = args});
}

// To be called after the run, on a host used for that one run, since locale_calls has to be
// exactly 1. An empty out_at_reads() is taken as the sign that no input was asked for.
void expect_nothing_read_and_no_pause(const FakeHost& host) {
  EXPECT_TRUE(host.out_at_reads().empty());
  EXPECT_EQ(host.pauses, 0);
  EXPECT_EQ(host.locale_calls, 1);  // the texts are converted as the locale says
}

TEST(CommandLineRun, BadArgumentsGetOneLineAndStatusTwo) {
  const std::string long_argument(45, 'x');
  const struct {
    std::vector<const char*> args;
    bool slash;
    std::string message;  // UTF-8
  } cases[] = {
      {{"--foo"}, false, "progonka: неизвестный параметр «--foo»; справка: progonka --help\n"},
      {{"--help=x"},
       false,
       "progonka: неизвестный параметр «--help=x»; справка: progonka --help\n"},
      {{"--quiet=x"},
       false,
       "progonka: неизвестный параметр «--quiet=x»; справка: progonka --help\n"},
      // An unknown option in a group: "-" and its character, not the group.
      {{"-xh"}, false, "progonka: неизвестный параметр «-x»; справка: progonka --help\n"},
      {{"-qшh"}, false, "progonka: неизвестный параметр «-ш»; справка: progonka --help\n"},
      {{"-\th"}, false, "progonka: неизвестный параметр «-?»; справка: progonka --help\n"},
      {{"foo", "bar"}, false, "progonka: лишний аргумент «bar»; справка: progonka --help\n"},
      {{"foo", ""}, false, "progonka: лишний аргумент «»; справка: progonka --help\n"},
      {{"--", "-", "--help"},
       false,
       "progonka: лишний аргумент «--help»; справка: progonka --help\n"},
      {{"--foo", "bar"},
       false,
       "progonka: неизвестный параметр «--foo»; справка: progonka --help\n"},
      {{"/x"}, true, "progonka: неизвестный параметр «/x»; справка: progonka --help\n"},
      {{"a", "/?"}, false, "progonka: лишний аргумент «/?»; справка: progonka --help\n"},
      // An option's value: missing, or not one it takes; the option as typed.
      {{"-d"}, false, "progonka: параметру «-d» нужно значение; справка: progonka --help\n"},
      {{"-qd"}, false, "progonka: параметру «-d» нужно значение; справка: progonka --help\n"},
      {{"--dig"}, false, "progonka: параметру «--dig» нужно значение; справка: progonka --help\n"},
      {{"-d", "18"},
       false,
       "progonka: неверное значение «18» параметра «-d»: нужно число от 1 до 17 или exact; "
       "справка: progonka --help\n"},
      {{"--digits=0"},
       false,
       "progonka: неверное значение «0» параметра «--digits»: нужно число от 1 до 17 или exact; "
       "справка: progonka --help\n"},
      {{"--di", "шесть"},
       false,
       "progonka: неверное значение «шесть» параметра «--di»: нужно число от 1 до 17 или exact; "
       "справка: progonka --help\n"},
      {{"-d", ""},
       false,
       "progonka: неверное значение «» параметра «-d»: нужно число от 1 до 17 или exact; "
       "справка: progonka --help\n"},
      {{"-d", "1\x1B[2J"},
       false,
       "progonka: неверное значение «1?[2J» параметра «-d»: нужно число от 1 до 17 или exact; "
       "справка: progonka --help\n"},
      {{"-d", long_argument.c_str()},
       false,
       "progonka: неверное значение «" + std::string(40, 'x') +
           "…» параметра «-d»: нужно число от 1 до 17 или exact; справка: progonka --help\n"},
      // Quoted as typed input is: what would act on the terminal, or cannot be
      // seen, shows as "?", and a long argument is cut after 40 characters.
      {{"--a\tb\x1B[2J\r"},
       false,
       "progonka: неизвестный параметр «--a?b?[2J?»; справка: progonka --help\n"},
      {{"f", "шесть\u200B"},
       false,
       "progonka: лишний аргумент «шесть?»; справка: progonka --help\n"},
      {{"f", long_argument.c_str()},
       false,
       "progonka: лишний аргумент «" + std::string(40, 'x') + "…»; справка: progonka --help\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FakeHost host{std::string(kWorkedExample)};
    host.slash = c.slash;
    host.marked = true;  // the arguments are typed in UTF-8
    EXPECT_EQ(run_with(host, c.args), 2);
    EXPECT_EQ(host.err(), cp1251(c.message));
    EXPECT_EQ(host.out(), "");
    expect_nothing_read_and_no_pause(host);
  }
}

TEST(CommandLineRun, VersionIsTheProjectsVersion) {
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--version"}, {"-V"}, {"-V", "--foo"}}) {
    SCOPED_TRACE(args[0]);
    FakeHost host{std::string(kWorkedExample)};
    EXPECT_EQ(run_with(host, args), 0);
    EXPECT_EQ(host.out(), "progonka " SWEEP_PROJECT_VERSION "\n");
    EXPECT_EQ(host.err(), "");
    expect_nothing_read_and_no_pause(host);
  }
}

// The usage text as --help writes it, in Windows-1251.
std::string help_text() {
  FakeHost host{std::string(kWorkedExample)};
  // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function
  // returns the text. After a failure the callers still get whatever was written.
  EXPECT_EQ(run_with(host, {"--help"}), 0);
  EXPECT_EQ(host.err(), "");
  expect_nothing_read_and_no_pause(host);
  return host.out();
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    // Without the test for npos, end + 1 would wrap to 0 on a last line that has no break, nothing
    // would be removed and the loop would not end. A break at the very end adds no empty line:
    // "a\nb\n" gives "a" and "b".
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

TEST(CommandLineRun, HelpAndItsShortFormsWriteTheSameText) {
  const std::string help = help_text();
  // An empty text stops the test here, or forms that write nothing would compare equal to it.
  ASSERT_FALSE(help.empty());
  EXPECT_TRUE(help.ends_with("\n"));
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"-h"}, {"--help", "foo"}, {"-h", "--version"}}) {
    SCOPED_TRACE(args[0]);
    FakeHost host{std::string(kWorkedExample)};
    EXPECT_EQ(run_with(host, args), 0);
    EXPECT_EQ(host.out(), help);
    EXPECT_EQ(host.err(), "");
    expect_nothing_read_and_no_pause(host);
  }
  FakeHost slash{std::string(kWorkedExample)};
  slash.slash = true;
  EXPECT_EQ(run_with(slash, {"/?"}), 0);
  EXPECT_EQ(slash.out(), help);
}

// Windows-1251 has one byte a character: a line's bytes are its columns.
TEST(CommandLineRun, HelpLinesFitEightyColumns) {
  // lines_of copies the lines into strings of their own, so they outlive the temporary help text
  // that the loop does not keep.
  for (const std::string& line : lines_of(help_text()))
    EXPECT_LE(line.size(), 80u) << line;
}

// Each of the eleven values at the start of a line of its own, in the order the
// dialogue asks for them.
TEST(CommandLineRun, HelpNamesTheElevenValuesInTheirOrder) {
  const std::vector<std::string> lines = lines_of(help_text());
  const char* const names[] = {"N", "x1", "xn", "a1", "a2", "k1", "c1", "k2", "c2", "k3", "c3"};
  // Carried over from one name to the next, so the search goes forward only and a name placed
  // above its predecessor is not found. A match does not step past its line, as x1 and xn may
  // share one.
  std::size_t line = 0;
  for (const char* name : names) {
    const auto is_named = [name](const std::string& l) {
      // Looks at the first two words of the line, so a name mentioned further on in a description
      // does not count. In "  x1 xn" the first word is at 2 to 4, the second starts at 5.
      std::size_t at = l.find_first_not_of(' ');
      for (std::size_t n = 0; n < 2 && at != std::string::npos; ++n) {  // one value or a pair
        const std::size_t end = l.find(' ', at);
        if (l.substr(at, end - at) == name) return true;
        // A word that ends the line leaves at as npos, which stops the loop.
        at = end == std::string::npos ? end : l.find_first_not_of(' ', end);
      }
      return false;
    };
    while (line < lines.size() && !is_named(lines[line]))
      ++line;
    EXPECT_LT(line, lines.size()) << name << " is not named after the values before it";
  }
}

// Each example of the usage text, run as it stands: its command line's
// arguments, the worked example piped or in the file it names, and what its
// words say it writes ("выводит 2.5 и 0.75": those lines; a table: its first
// line and rows). A run from the file operand writes the same as one piped.
TEST(CommandLineRun, HelpsExamplesRun) {
  struct Example {
    std::string command, said;
  };
  std::vector<Example> examples;
  bool in_examples = false;
  for (const std::string& line : lines_of(help_text())) {
    if (line == cp1251("Примеры:")) {
      in_examples = true;
    } else if (!in_examples || line.empty()) {
      in_examples = false;
    } else if (line.starts_with("  echo ") || line.starts_with("  progonka")) {
      const std::size_t gap = line.find("   ", 2);
      examples.push_back({line.substr(2, gap == std::string::npos ? gap : gap - 2),
                          gap == std::string::npos ? "" : line.substr(gap)});
    } else if (!examples.empty()) {
      examples.back().said += line;
    }
  }
  ASSERT_GE(examples.size(), 5U);
  const std::string file = cp1251("задача.txt");
  int ran = 0;
  for (const Example& e : examples) {
    SCOPED_TRACE(e.command);
    std::string input;
    std::vector<std::string> words;
    std::string_view rest = e.command;
    if (rest.starts_with("echo ")) {
      const std::size_t pipe = rest.find(" | ");
      input = std::string(rest.substr(5, pipe - 5)) + "\n";
      rest.remove_prefix(pipe + 3);
    }
    for (std::size_t at = 0; at < rest.size();) {
      const std::size_t end = std::min(rest.find(' ', at), rest.size());
      words.emplace_back(rest.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(words.front(), "progonka");
    if (words.size() == 1 && input.empty()) continue;  // the dialogue: typed, not run here
    FakeHost host(input.empty() ? std::string("1\n") : input);
    host.files[file] = std::string(kWorkedExample);
    std::vector<const char*> args;
    for (std::size_t i = 1; i < words.size() && words[i] != ">"; ++i)
      args.push_back(words[i].c_str());
    ASSERT_EQ(run_with(host, args), 0) << host.err();
    EXPECT_EQ(host.err(), "");
    ++ran;
    const bool quiet = std::find(args.begin(), args.end(), std::string_view("-q")) != args.end();
    const std::string listed = quiet ? host.out()
                                     : host.out().substr(host.out().find(cp1251(testing::kHeader)) +
                                                         cp1251(testing::kHeader).size());
    if (const std::size_t says = e.said.find(cp1251("выводит ")); says != std::string::npos) {
      // The numbers it names, one per line, in that order.
      std::string numbers;
      std::string_view named = std::string_view(e.said).substr(says);
      for (std::size_t at = 0; at < named.size();) {
        const std::size_t from = named.find_first_of("-0123456789", at);
        if (from == std::string_view::npos) break;
        const std::size_t to = std::min(named.find_first_of(", ", from), named.size());
        numbers += std::string(named.substr(from, to - from)) + "\n";
        at = to;
      }
      EXPECT_EQ(listed, numbers);
    } else if (e.said.find(cp1251("таблица")) != std::string::npos) {
      EXPECT_EQ(listed, "i\tx\ty\n3\t3\t0.75\n5\t5\t2.5\n");
    } else {
      EXPECT_EQ(listed, "2.5\n0.75\n");  // "только ответ": the worked example's
    }
  }
  EXPECT_GE(ran, 4);
}

// What the usage text says is listed, said and run: of N steps, nodes 0 to N,
// the values Y[N-1] down to Y[3] that themselves lie strictly between x1 and xn.
TEST(CommandLineRun, HelpSaysWhatIsListedAndItIs) {
  const std::string help = help_text();
  for (const char* words :
       {"число шагов сетки", "с номерами от 0 до N", "значений Y[N-1], ..., Y[3], которые сами",
        "строго между x1 и xn", "сравнивается значение, а не абсцисса узла",
        "методом прогонки, то есть алгоритмом Томаса", "коэффициенты краевого значения A"})
    EXPECT_NE(help.find(cp1251(words)), std::string::npos) << words;

  const auto listed = [](const std::string& data) {
    FakeHost host(data + "\n");
    EXPECT_EQ(run(host), 0);
    const std::string header = cp1251(testing::kHeader);
    const std::size_t at = host.out().find(header);
    EXPECT_NE(at, std::string::npos) << host.out();
    return at == std::string::npos ? std::string() : host.out().substr(at + header.size());
  };
  // Node 4 of the worked example lies at 4, inside [0, 6]; its value -0.5 does
  // not, and it alone of Y[5], Y[4], Y[3] is left out.
  EXPECT_EQ(listed("6 0 6 0 1 0 0 0 1 1 1"), "2.5\n0.75\n");
  // Where every value lies inside, N - 3 of them are listed: Y[N-1] to Y[3].
  for (int n : {100, 1000}) {
    const std::string values = listed(std::to_string(n) + " -10 10 1 1 0 0 0 0 1 1");
    EXPECT_EQ(std::count(values.begin(), values.end(), '\n'), n - 3) << n;
  }
}

TEST(CommandLineRun, HelpGivesEachExitStatusAndTheManual) {
  const std::string help = help_text();
  for (const char* status : {"0 — ", "1 — ", "2 — "})
    EXPECT_NE(help.find(cp1251(status)), std::string::npos) << status;
#ifdef _WIN32
  EXPECT_NE(help.find(cp1251("Руководство.txt")), std::string::npos);
  EXPECT_NE(help.find("/?"), std::string::npos);
#else
  EXPECT_NE(help.find("man progonka"), std::string::npos);
#endif
}

// With no argument, or "--" alone, the run is the one it always was.
TEST(CommandLineRun, NoArgumentOrEndOfOptionsAloneRunsTheDialogue) {
  FakeHost plain{std::string(kWorkedExample)};
  ASSERT_EQ(run(plain), 0);
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{}, std::vector<const char*>{"--"}}) {
    // The size labels the case, as an empty list has no args[0] to show.
    SCOPED_TRACE(args.size());
    FakeHost host{std::string(kWorkedExample)};
    EXPECT_EQ(run_with(host, args), 0);
    EXPECT_EQ(host.out(), plain.out());
    EXPECT_EQ(host.err(), "");
    EXPECT_EQ(host.locale_calls, 1);
    // The dialogue ends in one pause, where help, version and bad arguments have none.
    EXPECT_EQ(host.pauses, 1);
  }
}

// The file operand is read in place of standard input, as input from a file
// is: the same bytes out as that input piped, and no second try, even where
// standard input is a terminal.
TEST(FileOperand, IsReadAsThePipedInputWouldBe) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "standard input a terminal" : "standard input piped");
    for (const std::string_view input : {kWorkedExample, std::string_view("6 0 x\n6 0 6\n")}) {
      SCOPED_TRACE(input);
      FakeHost piped{std::string(input)};
      const int status = run(piped);
      FakeHost named{std::string(kWorkedExample.substr(0, 2))};  // not to be read
      named.terminal = terminal;
      named.files["задача.txt"] = input;
      EXPECT_EQ(run_with(named, {"задача.txt"}), status);
      EXPECT_EQ(named.out(), piped.out());
      EXPECT_EQ(named.err(), piped.err());
      EXPECT_EQ(named.opens, 1);
      EXPECT_FALSE(named.interactive_input());
    }
  }
}

TEST(FileOperand, DashIsStandardInput) {
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"-"}, {"--", "-"}, {"-", "-d6"}}) {
    FakeHost plain{std::string(kWorkedExample)};
    ASSERT_EQ(run(plain), 0);
    FakeHost host{std::string(kWorkedExample)};
    EXPECT_EQ(run_with(host, args), 0);
    EXPECT_EQ(host.out(), plain.out());
    EXPECT_EQ(host.opens, 0);
  }
}

// One line that names the file with the system's reason, status 1, nothing
// read and no pause.
TEST(FileOperand, OneThatCannotBeOpenedIsNamedWithTheReason) {
  const std::string long_name(45, 'x');
  const struct {
    const char* name;
    std::string message;  // UTF-8
  } cases[] = {
      {"нет.txt", "progonka: не удалось открыть файл «нет.txt»: reason 2\n"},
      {"", "progonka: не удалось открыть файл «»: reason 2\n"},
      {"a\tb", "progonka: не удалось открыть файл «a?b»: reason 2\n"},
      {long_name.c_str(),
       "progonka: не удалось открыть файл «" + std::string(40, 'x') + "…»: reason 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FakeHost host{std::string(kWorkedExample)};
    host.marked = true;  // the arguments are typed in UTF-8
    EXPECT_EQ(run_with(host, {"-t", c.name}), 1);
    EXPECT_EQ(host.err(), cp1251(c.message));
    EXPECT_EQ(host.out(), "");
    expect_nothing_read_and_no_pause(host);
  }
}

// A read of the file that fails names it too; standard input's does not.
TEST(FileOperand, AReadThatFailsNamesTheFile) {
  FakeHost host{std::string(kWorkedExample)};
  host.marked = true;
  host.files["задача.txt"] =
      "\xEF\xBB\xBF"
      "6 ";  // marked: this host quotes in UTF-8 then
  host.fail_input(5);
  EXPECT_EQ(run_with(host, {"задача.txt"}), 1);
  EXPECT_EQ(
      host.err(),
      cp1251("progonka: левая граница отрезка: ошибка чтения файла «задача.txt»: reason 5\n"));

  FakeHost piped{"6 "};
  piped.fail_input(5);
  EXPECT_EQ(run_with(piped, {"-"}), 1);
  EXPECT_EQ(piped.err(),
            cp1251("progonka: левая граница отрезка: ошибка чтения ввода: reason 5\n"));
}

// Help or version that cannot be written: the message and status 1, no pause.
TEST(CommandLineRun, UnwrittenHelpOrVersionFails) {
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    FakeHost host{std::string(kWorkedExample)};
    host.fail_output_from(0);
    EXPECT_EQ(run_with(host, {arg}), 1);
    EXPECT_TRUE(host.err().starts_with(cp1251("progonka: ошибка записи в стандартный вывод")))
        << host.err();
    EXPECT_EQ(host.err().find('\n'), host.err().size() - 1) << host.err();
    expect_nothing_read_and_no_pause(host);
  }
}

}  // namespace
}  // namespace sweep
