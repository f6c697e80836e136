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
#include "run.hpp"

namespace sweep {
namespace {

using console::parse_command_line;
using console::Request;
using testing::cp1251;
using testing::FakeHost;

constexpr std::string_view kWorkedExample = "6 0 6 0 1 0 0 0 1 1 1\n";

// As GNU getopt_long reads them, without permuting: the table runs against
// glibc's on Linux and MinGW-w64's on Windows.
TEST(CommandLine, TheFirstArgumentThatDecidesDecides) {
  const struct {
    std::vector<const char*> args;
    bool slash;
    Request request;
    std::size_t at;
    std::size_t from;
  } cases[] = {
      {{}, false, Request::run, 0, 0},
      {{"--"}, false, Request::run, 0, 0},
      {{"-h"}, false, Request::help, 0, 0},
      {{"--help"}, false, Request::help, 0, 0},
      {{"-V"}, false, Request::version, 0, 0},
      {{"--version"}, false, Request::version, 0, 0},
      // A long option cut to a prefix that names it alone.
      {{"--h"}, false, Request::help, 0, 0},
      {{"--hel"}, false, Request::help, 0, 0},
      {{"--v"}, false, Request::version, 0, 0},
      {{"--vers"}, false, Request::version, 0, 0},
      {{"--helpx"}, false, Request::unknown_option, 0, 0},
      {{"--HELP"}, false, Request::unknown_option, 0, 0},
      {{"--foo"}, false, Request::unknown_option, 0, 0},
      {{"---"}, false, Request::unknown_option, 0, 0},
      // A value for an option that takes none.
      {{"--help=yes"}, false, Request::unknown_option, 0, 0},
      {{"--hel=yes"}, false, Request::unknown_option, 0, 0},
      {{"--version="}, false, Request::unknown_option, 0, 0},
      {{"--=x"}, false, Request::unknown_option, 0, 0},
      // Short options in one group: the first decides; from is where an
      // unknown one begins.
      {{"-hV"}, false, Request::help, 0, 0},
      {{"-Vh"}, false, Request::version, 0, 0},
      {{"-hx"}, false, Request::help, 0, 0},
      {{"-help"}, false, Request::help, 0, 0},
      {{"-xh"}, false, Request::unknown_option, 0, 1},
      {{"-version"}, false, Request::unknown_option, 0, 1},
      {{"-v"}, false, Request::unknown_option, 0, 1},
      {{"-?"}, false, Request::unknown_option, 0, 1},
      {{"-\xD1\x88h"}, false, Request::unknown_option, 0, 1},  // "-шh" in UTF-8
      // Operands: the program takes none, "-" included.
      {{"-"}, false, Request::extra_operand, 0, 0},
      {{"foo"}, false, Request::extra_operand, 0, 0},
      {{""}, false, Request::extra_operand, 0, 0},
      {{"--", "-h"}, false, Request::extra_operand, 1, 0},  // after "--", only operands
      {{"--", "--"}, false, Request::extra_operand, 1, 0},
      {{"--", "-"}, false, Request::extra_operand, 1, 0},
      {{"--", ""}, false, Request::extra_operand, 1, 0},
      // In order, not permuted.
      {{"--help", "--foo"}, false, Request::help, 0, 0},
      {{"--hel", "-x"}, false, Request::help, 0, 0},
      {{"--version", "--help"}, false, Request::version, 0, 0},
      {{"--foo", "--help"}, false, Request::unknown_option, 0, 0},
      {{"-xh", "--help"}, false, Request::unknown_option, 0, 1},
      {{"foo", "--version"}, false, Request::extra_operand, 0, 0},
      {{"-", "-h"}, false, Request::extra_operand, 0, 0},
      {{"--", "foo", "--bar"}, false, Request::extra_operand, 1, 0},
      // Where "/" begins an option too.
      {{"/?"}, true, Request::help, 0, 0},
      {{"/?"}, false, Request::extra_operand, 0, 0},
      {{"/h"}, true, Request::unknown_option, 0, 0},
      {{"/h"}, false, Request::extra_operand, 0, 0},
      {{"-h"}, true, Request::help, 0, 0},
      {{"--hel"}, true, Request::help, 0, 0},
      {{"/?", "-x"}, true, Request::help, 0, 0},
      {{"-V", "/?"}, true, Request::version, 0, 0},
      {{"--", "/?"}, true, Request::extra_operand, 1, 0},
      {{"/??"}, true, Request::unknown_option, 0, 0},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* a : c.args)
      shown += std::string("[") + a + "]";
    SCOPED_TRACE(shown + (c.slash ? " with /" : ""));
    const console::CommandLine line = parse_command_line(c.args, c.slash);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.at, c.at);
    EXPECT_EQ(line.from, c.from);
  }
}

// A run started with args on a host whose input waits to be read.
int run_with(FakeHost& host, std::vector<const char*> args) {
  return run(host, {.arguments = args});
}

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
      {{"-"}, false, "progonka: лишний аргумент «-»; справка: progonka --help\n"},
      {{"--help=x"},
       false,
       "progonka: неизвестный параметр «--help=x»; справка: progonka --help\n"},
      // An unknown option in a group: "-" and its character, not the group.
      {{"-xh"}, false, "progonka: неизвестный параметр «-x»; справка: progonka --help\n"},
      {{"-шh"}, false, "progonka: неизвестный параметр «-ш»; справка: progonka --help\n"},
      {{"-\th"}, false, "progonka: неизвестный параметр «-?»; справка: progonka --help\n"},
      {{"foo"}, false, "progonka: лишний аргумент «foo»; справка: progonka --help\n"},
      {{""}, false, "progonka: лишний аргумент «»; справка: progonka --help\n"},
      {{"--", "--help"}, false, "progonka: лишний аргумент «--help»; справка: progonka --help\n"},
      {{"--foo", "bar"},
       false,
       "progonka: неизвестный параметр «--foo»; справка: progonka --help\n"},
      {{"/x"}, true, "progonka: неизвестный параметр «/x»; справка: progonka --help\n"},
      {{"/?"}, false, "progonka: лишний аргумент «/?»; справка: progonka --help\n"},
      // Quoted as typed input is: what would act on the terminal, or cannot be
      // seen, shows as "?", and a long argument is cut after 40 characters.
      {{"--a\tb\x1B[2J\r"},
       false,
       "progonka: неизвестный параметр «--a?b?[2J?»; справка: progonka --help\n"},
      {{"шесть\u200B"}, false, "progonka: лишний аргумент «шесть?»; справка: progonka --help\n"},
      {{long_argument.c_str()},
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
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

TEST(CommandLineRun, HelpAndItsShortFormsWriteTheSameText) {
  const std::string help = help_text();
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
  for (const std::string& line : lines_of(help_text()))
    EXPECT_LE(line.size(), 80u) << line;
}

// Each of the eleven values at the start of a line of its own, in the order the
// dialogue asks for them.
TEST(CommandLineRun, HelpNamesTheElevenValuesInTheirOrder) {
  const std::vector<std::string> lines = lines_of(help_text());
  const char* const names[] = {"N", "x1", "xn", "a1", "a2", "k1", "c1", "k2", "c2", "k3", "c3"};
  std::size_t line = 0;
  for (const char* name : names) {
    const auto is_named = [name](const std::string& l) {
      std::size_t at = l.find_first_not_of(' ');
      for (std::size_t n = 0; n < 2 && at != std::string::npos; ++n) {  // one value or a pair
        const std::size_t end = l.find(' ', at);
        if (l.substr(at, end - at) == name) return true;
        at = end == std::string::npos ? end : l.find_first_not_of(' ', end);
      }
      return false;
    };
    while (line < lines.size() && !is_named(lines[line]))
      ++line;
    EXPECT_LT(line, lines.size()) << name << " is not named after the values before it";
  }
}

// The piped example of the usage text is a run that lists values.
TEST(CommandLineRun, HelpsPipedExampleRuns) {
  std::string numbers;
  for (const std::string& line : lines_of(help_text())) {
    const std::size_t echo = line.find("echo "), pipe = line.find(" | progonka");
    if (echo != std::string::npos && pipe != std::string::npos)
      numbers = line.substr(echo + 5, pipe - echo - 5);
  }
  ASSERT_FALSE(numbers.empty()) << "no piped example";
  FakeHost host(numbers + "\n");
  EXPECT_EQ(run(host), 0);
  EXPECT_EQ(host.err(), "");
  EXPECT_TRUE(host.out().ends_with(cp1251(testing::kHeader) + "2.5\n0.75\n")) << host.out();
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
    SCOPED_TRACE(args.size());
    FakeHost host{std::string(kWorkedExample)};
    EXPECT_EQ(run_with(host, args), 0);
    EXPECT_EQ(host.out(), plain.out());
    EXPECT_EQ(host.err(), "");
    EXPECT_EQ(host.locale_calls, 1);
    EXPECT_EQ(host.pauses, 1);
  }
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
