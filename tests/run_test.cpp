#include "run.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/command_line.hpp"
#include "cp1251.hpp"
#include "fake_host.hpp"
#include "machine/memory.hpp"

namespace sweep {
namespace {

using testing::cp1251;
using testing::FakeHost;
using testing::kAgain;
using testing::kNames;
using testing::kRestDropped;
using testing::kThen;
using testing::prompts;
using testing::prompts_before;

const std::string kFirst = "6 0 6 0 1 0 0 0 1 1 1\n";

std::string listing(std::string_view lines) {
  return prompts(6) + cp1251(testing::kHeader) + std::string(lines);
}

// The prompts from the k-th on, as Windows-1251 bytes.
std::string prompts_from(std::size_t k) {
  return prompts(6).substr(prompts(k).size());
}

// The worked example's prompts from the k-th on, header and values.
std::string worked_from(std::size_t k) {
  return prompts_from(k) + cp1251(testing::kHeader) + "2.5\n0.75\n";
}

// The messages, each on its line, as Windows-1251 bytes.
std::string messages(std::initializer_list<std::string> texts) {
  std::string out;
  for (const std::string& t : texts)
    out += cp1251("progonka: " + t + "\n");
  return out;
}

TEST(Run, FirstWorkedExampleByteForByte) {
  FakeHost host(kFirst);
  EXPECT_EQ(run(host), 0);
  EXPECT_EQ(host.out(), listing("2.5\n0.75\n"));
  EXPECT_EQ(host.err(), "");
  EXPECT_EQ(host.locale_calls, 1);
  EXPECT_EQ(host.pauses, 1);
  EXPECT_EQ(host.pause_prompt, cp1251(testing::kPause));  // for a host that shows its own
  EXPECT_EQ(host.out_at_pause, host.out().size());  // everything is on screen before the pause
  EXPECT_EQ(host.waits(), 0);
}

TEST(Run, Listings) {
  const struct {
    const char* input;
    const char* lines;
  } cases[] = {
      {"5 0 5 0 1 0 0 0 0 1 2", "4\n3\n"},
      {"6 6 0 0 1 0 0 0 1 1 1", ""},  // xn below x1: nothing lies between
      {"6 3 3 0 1 0 0 0 1 1 1", ""},  // x1 = xn: NaNs only
      {"1 0 6 0 1 0 0 0 1 1 1", ""},
      {"3 0 6 0 1 0 0 0 1 1 1", ""},
      {"6 -1e300 1e300 1 0 0 0 0 0 1e300 1e300", ""},  // infinities and NaNs are dropped
  };
  for (const auto& c : cases) {
    FakeHost host(std::string(c.input) + "\n");
    EXPECT_EQ(run(host), 0) << c.input;
    EXPECT_EQ(host.out(), listing(c.lines)) << c.input;
    EXPECT_EQ(host.err(), "") << c.input;
  }
}

// The listing writes exponents as wide as the host's streams do.
TEST(Run, ListsWithTheHostsExponentWidth) {
  FakeHost host("10 -1e-5 1e-5 1 1 0 0 0 0.1 0 1e-9\n");
  host.exponent_width = 3;
  EXPECT_EQ(run(host), 0);
  EXPECT_EQ(host.out(), listing("-1e-005\n-1e-005\n1e-005\n1e-005\n-1e-005\n-1e-005\n1e-005\n"));
}

TEST(Run, EachPromptIsOnScreenBeforeItsRead) {
  FakeHost host(std::vector<std::string>{"6\n", "0 6\n", "0 1\n", "0 0\n", "0 1\n", "1 1\n"});
  EXPECT_EQ(run(host), 0);
  const std::vector<std::size_t> reads = host.out_at_reads();
  ASSERT_EQ(reads.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_EQ(reads[k], prompts(k + 1).size()) << k;
  EXPECT_EQ(host.waits(), 0);
}

TEST(Run, AllValuesOnOneLineNeedOneRead) {
  FakeHost host(kFirst);
  EXPECT_EQ(run(host), 0);
  EXPECT_EQ(host.out_at_reads(), std::vector<std::size_t>{prompts(1).size()});
}

TEST(Run, WindowsLineEndsAndAByteOrderMark) {
  FakeHost host(
      "\xEF\xBB\xBF"
      "6\r\n0 6\r\n0 1\r\n0 0\r\n0 1\r\n1 1\r\n");
  EXPECT_EQ(run(host), 0);
  EXPECT_EQ(host.out(), listing("2.5\n0.75\n"));
}

void expect_failure(FakeHost& host, std::size_t value, const std::string& message) {
  EXPECT_EQ(run(host), 1);
  EXPECT_EQ(host.err(), cp1251("progonka: " + message + "\n"));
  EXPECT_EQ(host.out(), prompts(prompts_before(value)));  // no header, nothing asked after
  EXPECT_EQ(host.pauses, 1);
  EXPECT_EQ(host.err_at_pause, host.err().size());  // the message comes before the pause
}

TEST(Run, NamesTheValueThatIsNoNumber) {
  const std::string valid[] = {"6", "0", "6", "0", "1", "0", "0", "0", "1", "1", "1"};
  for (std::size_t k = 0; k < 11; ++k) {
    std::string input;
    for (std::size_t i = 0; i < k; ++i)
      input += valid[i] + " ";
    SCOPED_TRACE(k);
    FakeHost bad(input + "x1\n");
    expect_failure(bad, k, std::string(kNames[k]) + ": «x1» — не число");
    FakeHost missing(input);
    expect_failure(missing, k, "ввод закончился, не введено значение: " + std::string(kNames[k]));
  }
}

TEST(Run, BadInputMessages) {
  const struct {
    const char* input;
    std::size_t value;
    const char* message;
  } cases[] = {
      {"abc", 0, "число узлов: «abc» — не число"},
      {"6.5", 0, "число узлов: «6.5» — не целое число: нужны цифры без точки и показателя степени"},
      {"1e3", 0, "число узлов: «1e3» — не целое число: нужны цифры без точки и показателя степени"},
      {"0", 0, "число узлов: «0» — должно быть от 1 до 2147483647"},
      {"-6", 0, "число узлов: «-6» — должно быть от 1 до 2147483647"},
      {"2147483648", 0, "число узлов: «2147483648» — должно быть от 1 до 2147483647"},
      {"6 0,5", 1, "левая граница отрезка: «0,5» — не число; дробную часть отделяйте точкой: 0.5"},
      {"6 0 1e400", 2,
       "правая граница отрезка: «1e400» — по модулю больше наибольшего числа double, 1.79769e+308"},
      {"6 0 6 0 1 0 0 0 1 -1e400", 9,
       "угловой коэффициент прямой f(x): «-1e400» — по модулю больше наибольшего числа double, "
       "1.79769e+308"},
      {"6 0 6 0 1 0 0 0 1 1 inf", 10, "начальная ордината прямой f(x): «inf» — не число"},
      {"6 0 6 nan", 3, "первый коэффициент краевого значения A: «nan» — не число"},
      {"6 0 6 0 0x1", 4, "второй коэффициент краевого значения A: «0x1» — не число"},
      {"6 0 \x01\x1b[2J", 2, "правая граница отрезка: «??[2J» — не число"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    FakeHost host(std::string(c.input) + "\n");
    host.memory = 1ull << 34;  // 16 GiB
    expect_failure(host, c.value, c.message);
  }
}

// The quote shows what cannot be seen as itself as "?": here the host hands the
// typed bytes over as they are, Windows-1251.
TEST(Run, QuotesHiddenCharactersVisibly) {
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"1\xAD"
       "5",
       "1?5"},  // a soft hyphen
      {"1\xA0"
       "5",
       "1?5"},          // a no-break space
      {"1\x98", "1?"},  // unassigned
      {"\xF8\xE5\xF1\xF2\xFC", "шесть"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    FakeHost host(std::string("6 ") + c.typed + "\n");
    expect_failure(host, 1, std::string("левая граница отрезка: «") + c.shown + "» — не число");
  }
}

// Input that began with a UTF-8 byte-order mark is UTF-8 text, whatever the host
// takes typed bytes for: its quotes are read as UTF-8.
TEST(Run, QuotesInputMarkedAsUtf8AsUtf8) {
  FakeHost host(
      "\xEF\xBB\xBF"
      "6 0 шесть\xE2\x80\x8B\n");
  expect_failure(host, 2, "правая граница отрезка: «шесть?» — не число");
}

// At a terminal a value typed wrong is asked for again, alone: the values before
// it stand, the rest of its line goes, and the dialogue goes on with the prompts
// that follow. The rest here would change the listing or fail, were it taken.
TEST(Retry, EachValueTypedWrongAtATerminalIsAskedForAgain) {
  const std::string valid[] = {"6", "0", "6", "0", "1", "0", "0", "0", "1", "1", "1"};
  for (std::size_t k = 0; k < 11; ++k) {
    SCOPED_TRACE(k);
    std::string before, rest;
    for (std::size_t i = 0; i < 11; ++i)
      (i < k ? before : rest) += valid[i] + " ";
    FakeHost host(std::vector<std::string>{before + "x 9 y\n", rest + "\n"});
    host.terminal = true;
    EXPECT_EQ(run(host), 0);
    EXPECT_EQ(host.out(),
              prompts(prompts_before(k)) + cp1251(kAgain[k]) + worked_from(prompts_before(k)));
    EXPECT_EQ(host.err(),
              messages({std::string(kNames[k]) + ": «x» — не число" + std::string(kRestDropped)}));
    EXPECT_EQ(host.waits(), 0);
    EXPECT_EQ(host.began_calls, 1);
  }
}

TEST(Retry, AtATerminalAndElsewhere) {
  const std::string worked = "0 6 0 1 0 0 0 1 1 1\n";
  const std::string dropped(kRestDropped);  // at a terminal, where more was on the line
  const struct {
    const char* what;
    bool terminal;
    std::vector<std::string> lines;
    std::string out, err;
    int status;
  } cases[] = {
      {"N out of range, and not whole",
       true,
       {"0\n", "2147483648 6\n", "6.5\n", "6 " + worked},
       prompts(1) + cp1251(kAgain[0]) + cp1251(kAgain[0]) + cp1251(kAgain[0]) + worked_from(1),
       messages({"число узлов: «0» — должно быть от 1 до 2147483647",
                 "число узлов: «2147483648» — должно быть от 1 до 2147483647" + dropped,
                 "число узлов: «6.5» — не целое число: нужны цифры без точки и показателя "
                 "степени"}),
       0},
      {"several typos in a row",
       true,
       {"6 0 6\n", "a 1\n", "0,5 1\n", "1e999 1\n", "0 1 0 0 0 1 1 1\n"},
       prompts(3) + cp1251(kAgain[3]) + cp1251(kAgain[3]) + cp1251(kAgain[3]) + worked_from(3),
       messages({"первый коэффициент краевого значения A: «a» — не число" + dropped,
                 "первый коэффициент краевого значения A: «0,5» — не число; дробную часть "
                 "отделяйте точкой: 0.5" +
                     dropped,
                 "первый коэффициент краевого значения A: «1e999» — по модулю больше наибольшего "
                 "числа double, 1.79769e+308" +
                     dropped}),
       0},
      // The prompt to type again leaves the cursor on its line: the message that
      // the input ended takes a line of its own.
      {"the input ends after a typo",
       true,
       {"6 0 x\n"},
       prompts(2) + cp1251(kAgain[2]),
       messages({"правая граница отрезка: «x» — не число"}) + "\n" +
           messages({"ввод закончился, не введено значение: правая граница отрезка"}),
       1},
      {"the input ends within the line that is dropped",
       true,
       {"6 x 5"},
       prompts(2) + cp1251(kAgain[1]),
       messages({"левая граница отрезка: «x» — не число" + dropped}) + "\n" +
           messages({"ввод закончился, не введено значение: левая граница отрезка"}),
       1},
      // Ctrl+D after what was typed hands it over with no line break: the echo
      // leaves the cursor after it.
      {"a typo handed over with no line break",
       true,
       {"x"},
       prompts(1) + cp1251(kAgain[0]),
       "\n" + messages({"число узлов: «x» — не число"}) + "\n" +
           messages({"ввод закончился, не введено значение: число узлов"}),
       1},
      {"the input ends at the first prompt",
       true,
       {},
       prompts(1),
       "\n" + messages({"ввод закончился, не введено значение: число узлов"}),
       1},
      {"the input ends at the start of a line",
       true,
       {"6\n"},
       prompts(2),
       messages({"ввод закончился, не введено значение: левая граница отрезка"}),
       1},
      {"the input ends after a value handed over with no line break",
       true,
       {"6\n", "0"},
       prompts(2),
       "\n" + messages({"ввод закончился, не введено значение: правая граница отрезка"}),
       1},
      {"elsewhere the message follows the prompt",
       false,
       {},
       prompts(1),
       messages({"ввод закончился, не введено значение: число узлов"}),
       1},
      {"Enter sends a carriage return alone",
       true,
       {"6 x 9 y\r", "0 6 0 1 0 0 0 1 1 1\r"},
       prompts(2) + cp1251(kAgain[1]) + worked_from(2),
       messages({"левая граница отрезка: «x» — не число" + dropped}),
       0},
      {"the dropped line is longer than what the reader holds",
       true,
       {"6 x" + std::string(200'000, ' ') + "9 y\n", worked},
       prompts(2) + cp1251(kAgain[1]) + worked_from(2),
       messages({"левая граница отрезка: «x» — не число" + dropped}),
       0},
      {"from a file or a pipe the first typo ends the run",
       false,
       {"6 x\n", worked},
       prompts(2),
       messages({"левая граница отрезка: «x» — не число"}),
       1},
      {"a typo of UTF-8 input, marked as such, is quoted as UTF-8",
       true,
       {"\xEF\xBB\xBF"
        "шесть\n",
        "6 " + worked},
       prompts(1) + cp1251(kAgain[0]) + worked_from(1),
       messages({"число узлов: «шесть» — не число"}),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(c.lines);
    host.terminal = c.terminal;
    EXPECT_EQ(run(host), c.status);
    EXPECT_EQ(host.out(), c.out);
    EXPECT_EQ(host.err(), c.err);
    EXPECT_EQ(host.began_calls, 1);  // the host is told once how the input began
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(host.err_at_pause, host.err().size());
  }
}

// A console that hands nothing over before Enter has echoed the line break by
// the time a read returns, whatever it hands over: a message right after a read
// needs no line break of its own, one after a prompt still does.
TEST(Retry, AConsoleThatReadsWholeLinesHasEndedTheLineAtEachRead) {
  const std::string missing = "ввод закончился, не введено значение: ";
  const struct {
    std::vector<std::string> lines;
    std::string err;
  } cases[] = {
      {{}, messages({missing + "число узлов"})},
      {{"6\n", "0"}, messages({missing + "правая граница отрезка"})},
      // The input had ended before the prompt to type again.
      {{"x"},
       messages({"число узлов: «x» — не число"}) + "\n" + messages({missing + "число узлов"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.empty() ? "nothing" : c.lines.back());
    FakeHost host(c.lines);
    host.terminal = true;
    host.whole_lines = true;
    EXPECT_EQ(run(host), 1);
    EXPECT_EQ(host.err(), c.err);
  }
}

// N whose storage cannot be allocated ends the run at a terminal too: a smaller N would
// be another problem, not a typo's correction.
TEST(Retry, NIsNotAskedForAgainWhenItsStorageCannotBeHad) {
  FakeHost host(std::vector<std::string>{"1000\n", "6 0 6 0 1 0 0 0 1 1 1\n"});
  host.terminal = true;
  host.memory = pipeline::Pipeline::bytes_for(1000) - 1;
  host.mapped = 0;
  expect_failure(host, 0,
                 "число узлов: «1000» — не хватает памяти для контрольных точек обратного хода");
}

// The storage of a solve is small (checkpoints and a few segments' buffers),
// but a host that cannot give it refuses the run right after N.
TEST(Run, StorageThatCannotBeHadIsRefusedBeforeTheSecondPrompt) {
  const std::uint64_t needed = pipeline::Pipeline::bytes_for(1000);
  ASSERT_LT(needed, 1u << 20);
  FakeHost host("1000 0 6 0 1 0 0 0 1 1 1\n");
  host.memory = needed - 1;
  host.mapped = std::uint64_t{5} << 20;
  expect_failure(host, 0,
                 "число узлов: «1000» — не хватает памяти для контрольных точек обратного хода: "
                 "запуску нужно 6 МиБ адресного пространства");

  FakeHost fits("1000 0 6 0 1 0 0 0 1 1 1\n");
  fits.memory = needed;
  EXPECT_EQ(run(fits), 0);
}

// The refusal gives the address space the host says the run needs, in whole
// MiB rounded up, so that a limit of that many is enough; and no figure where
// the host cannot say.
TEST(Run, TheRefusalGivesTheHostsFigureOfAddressSpace) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  const std::uint64_t alone = pipeline::Pipeline::bytes_alone(2147483647);
  const struct {
    std::uint64_t mapped;  // what the host holds when N is read
    std::string said;      // after "обратного хода"
  } cases[] = {
      {12 * kMiB - alone, ": запуску нужно 12 МиБ адресного пространства"},
      {12 * kMiB - alone + 1, ": запуску нужно 13 МиБ адресного пространства"},
      {12 * kMiB - alone - kMiB + 1, ": запуску нужно 12 МиБ адресного пространства"},
      {0, ""},
  };
  const std::string refused =
      "число узлов: «2147483647» — не хватает памяти для контрольных точек обратного хода";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mapped);
    FakeHost host("2147483647 0 6 0 1 0 0 0 1 1 1\n");
    host.memory = alone - 1;
    host.mapped = c.mapped;
    expect_failure(host, 0, refused + c.said);
  }
}

// The largest N asks for a few MiB at most, on every host.
TEST(Run, TheLargestNNeedsLittleMemory) {
  EXPECT_LE(pipeline::Pipeline::bytes_for(2147483647), machine::kSolveStorage);
}

// A numeral is read whole, however long; the quote of one that is refused stays short.
TEST(Run, NumeralsOfAnyLength) {
  const std::string zeros(5000, '0');
  FakeHost n(zeros + "6 0 6 0 1 0 0 0 1 1 1\n");
  EXPECT_EQ(run(n), 0);
  EXPECT_EQ(n.out(), listing("2.5\n0.75\n"));
  EXPECT_EQ(n.err(), "");

  FakeHost real("6 0 6 0 1." + zeros + " 0 0 0 1 1 1\n");
  EXPECT_EQ(run(real), 0);
  EXPECT_EQ(real.out(), listing("2.5\n0.75\n"));

  const std::string quoted = "«" + std::string(40, '9') + "…» — ";
  FakeHost huge_count(std::string(5000, '9') + "\n");
  expect_failure(huge_count, 0, "число узлов: " + quoted + "должно быть от 1 до 2147483647");
  FakeHost huge(std::string("6 0 6 0 ") + std::string(5000, '9') + "\n");
  expect_failure(huge, 4,
                 "второй коэффициент краевого значения A: " + quoted +
                     "по модулю больше наибольшего числа double, 1.79769e+308");
  FakeHost comma("6 0," + zeros + "5\n");
  expect_failure(comma, 1,
                 "левая граница отрезка: «0," + std::string(38, '0') +
                     "…» — не число; дробную часть отделяйте точкой");
  FakeHost fraction(zeros + "6.5\n");
  expect_failure(fraction, 0,
                 "число узлов: «" + std::string(40, '0') +
                     "…» — не целое число: нужны цифры без точки и показателя степени");
}

// The hint gives the value as it should have been typed, whole, where the quote
// shows all of it; a value too long for that gets the hint alone, never a value
// cut short.
TEST(Run, DecimalCommaHintGivesTheWholeValueOrNone) {
  const std::string forty = "-1," + std::string(34, '5') + "e-3";  // 40 bytes
  const std::string hint = " — не число; дробную часть отделяйте точкой";
  const struct {
    std::string typed, said;
  } cases[] = {
      {"0,5", "«0,5»" + hint + ": 0.5"},
      {",5", "«,5»" + hint + ": .5"},
      {forty, "«" + forty + "»" + hint + ": -1." + std::string(34, '5') + "e-3"},
      {forty + "1", "«" + forty + "…»" + hint},
      {"1," + std::string(500, '1'), "«1," + std::string(38, '1') + "…»" + hint},
      // Only a value that would be taken is given: these with a point are too large.
      {"1,5e999", "«1,5e999»" + hint},
      {"-1,7976931348623159e308", "«-1,7976931348623159e308»" + hint},
      {"1,5e-999", "«1,5e-999»" + hint + ": 1.5e-999"},  // taken as 0
  };
  ASSERT_EQ(forty.size(), 40u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    FakeHost host("6 0 " + c.typed + "\n");
    expect_failure(host, 2, "правая граница отрезка: " + c.said);
  }
}

TEST(Run, ALongTokenIsQuotedShort) {
  FakeHost host("6 " + std::string(100, '7') + "x\n");
  expect_failure(host, 1, "левая граница отрезка: «" + std::string(40, '7') + "…» — не число");
}

// Nor is there a pause after output that was lost: its prompt would be lost too.
TEST(Run, OutputThatCannotBeWrittenFailsTheRun) {
  for (int from : {0, 1, 6}) {
    SCOPED_TRACE(from);
    FakeHost host(kFirst);
    host.fail_output_from(from);
    EXPECT_EQ(run(host), 1);
    EXPECT_EQ(host.err(), cp1251("progonka: ошибка записи в стандартный вывод\n"));
    EXPECT_EQ(host.pauses, 0);
  }
}

// The system's reason the output gave comes after the message, in the host's
// words; where the system has no text for it, the message ends without one.
TEST(Run, OutputThatCannotBeWrittenSaysWhy) {
  for (int reason : {28, 9, FakeHost::kTextless}) {
    SCOPED_TRACE(reason);
    FakeHost host(kFirst);
    host.fail_output_from(3, reason);
    EXPECT_EQ(run(host), 1);
    const std::string why =
        reason == FakeHost::kTextless ? "" : ": reason " + std::to_string(reason);
    EXPECT_EQ(host.err(), cp1251("progonka: ошибка записи в стандартный вывод" + why + "\n"));
  }
}

// So does a read that fails, at the value it was to give.
TEST(Run, InputThatCannotBeReadSaysWhy) {
  for (int reason : {21, FakeHost::kTextless}) {
    SCOPED_TRACE(reason);
    FakeHost host("6 0 ");
    host.fail_input(reason);
    const std::string why =
        reason == FakeHost::kTextless ? "" : ": reason " + std::to_string(reason);
    expect_failure(host, 2, std::string(kNames[2]) + ": ошибка чтения ввода" + why);
  }
}

// At a terminal no value is asked for blind: the first prompt that cannot be
// written ends the run, with no pause, whose prompt could not be written either.
TEST(Run, APromptThatCannotBeWrittenEndsTheRunAtATerminal) {
  const std::string lost = "ошибка записи в стандартный вывод";
  const struct {
    const char* what;
    std::vector<std::string> lines;
    int fails_from;
    std::string out, err;
    std::size_t reads;
  } cases[] = {
      {"the first prompt", {"6\n", "0 6\n"}, 0, "", messages({lost}), 0},
      {"the second prompt", {"6\n", "0 6\n"}, 1, prompts(1), messages({lost}), 1},
      {"the prompt to type again",
       {"x\n", "6\n"},
       1,
       prompts(1),
       messages({"число узлов: «x» — не число", lost}),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(c.lines);
    host.terminal = true;
    host.fail_output_from(c.fails_from);
    EXPECT_EQ(run(host), 1);
    EXPECT_EQ(host.out(), c.out);
    EXPECT_EQ(host.err(), c.err);
    EXPECT_EQ(host.out_at_reads().size(), c.reads);
    EXPECT_EQ(host.pauses, 0);
  }
}

TEST(Run, BadInputAndLostOutputAreBothReported) {
  FakeHost host("abc\n");
  host.fail_output_from(0);
  EXPECT_EQ(run(host), 1);
  EXPECT_EQ(host.err(), cp1251("progonka: число узлов: «abc» — не число\n"
                               "progonka: ошибка записи в стандартный вывод\n"));
}

// After a second try at a terminal, the second value of a pair, when nothing
// more was typed on the line, is asked for by its name; typed on a line of its
// own without a second try, it is not.
TEST(Retry, TheSecondOfAPairIsAskedForByNameAfterASecondTry) {
  const std::string valid[] = {"6", "0", "6", "0", "1", "0", "0", "0", "1", "1", "1"};
  for (std::size_t k = 2; k < 11; k += 2) {
    SCOPED_TRACE(k);
    std::string before, rest;
    for (std::size_t i = 0; i < 11; ++i)
      if (i + 1 < k)
        before += valid[i] + " ";
      else if (i >= k)
        rest += valid[i] + " ";
    FakeHost host(std::vector<std::string>{before + "x\n", valid[k - 1] + "\n", rest + "\n"});
    host.terminal = true;
    EXPECT_EQ(run(host), 0);
    EXPECT_EQ(host.out(), prompts(prompts_before(k)) + cp1251(kAgain[k - 1]) + cp1251(kThen[k]) +
                              worked_from(prompts_before(k)));
    EXPECT_EQ(host.err(), messages({std::string(kNames[k - 1]) + ": «x» — не число"}));
    EXPECT_EQ(host.waits(), 0);
  }
  FakeHost host(std::vector<std::string>{"6 0\n", "6 0 1 0 0 0 1 1 1\n"});
  host.terminal = true;
  EXPECT_EQ(run(host), 0);
  EXPECT_EQ(host.out(), listing("2.5\n0.75\n"));
}

// The prompts go where the person typing sees them: standard output, and at a
// terminal standard error too where standard output goes elsewhere; with -q
// standard output holds the listed values alone, the prompts go to standard
// error at a terminal and nowhere else, and there is no pause.
TEST(Prompts, GoWhereThePersonTypingLooks) {
  const char* quiet[] = {"-q"};
  const std::vector<std::string> worked{kFirst};
  const std::vector<std::string> second_try{"6 x 9\n", "0\n", "6 0 1 0 0 0 1 1 1\n"};
  const std::string asked_again = prompts(2) + cp1251(kAgain[1]) + cp1251(kThen[2]);
  const std::string message =
      messages({"левая граница отрезка: «x» — не число" + std::string(kRestDropped)});
  const std::string shown_again =
      prompts(2) + message + cp1251(kAgain[1]) + cp1251(kThen[2]) + prompts_from(2);
  const struct {
    const char* what;
    bool quiet, terminal, output_terminal;
    std::vector<std::string> lines;
    std::string out, err;
  } cases[] = {
      {"piped", false, false, false, worked, listing("2.5\n0.75\n"), ""},
      {"all at a terminal", false, true, true, worked, listing("2.5\n0.75\n"), ""},
      {"output elsewhere", false, true, false, worked, listing("2.5\n0.75\n"), prompts(6)},
      {"output elsewhere, a second try", false, true, false, second_try,
       asked_again + worked_from(2), shown_again},
      {"-q, piped", true, false, false, worked, "2.5\n0.75\n", ""},
      {"-q, piped to a terminal", true, false, true, worked, "2.5\n0.75\n", ""},
      {"-q at a terminal", true, true, true, worked, "2.5\n0.75\n", prompts(6)},
      {"-q, output elsewhere", true, true, false, worked, "2.5\n0.75\n", prompts(6)},
      {"-q, a second try", true, true, false, second_try, "2.5\n0.75\n", shown_again},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(c.lines);
    host.terminal = c.terminal;
    host.output_terminal = c.output_terminal;
    EXPECT_EQ(run(host, {.arguments = c.quiet ? std::span<const char* const>(quiet)
                                              : std::span<const char* const>()}),
              0);
    EXPECT_EQ(host.out(), c.out);
    EXPECT_EQ(host.err(), c.err);
    EXPECT_EQ(host.pauses, c.quiet ? 0 : 1);
    EXPECT_EQ(host.waits(), 0);
  }
}

// With -q a run that fails does not pause either.
TEST(Prompts, QuietRunThatFailsDoesNotPause) {
  const char* quiet[] = {"-q"};
  FakeHost host("1000 0 6 0 1 0 0 0 1 1 1\n");
  host.memory = pipeline::Pipeline::bytes_for(1000) - 1;
  host.mapped = 0;
  EXPECT_EQ(run(host, {.arguments = quiet}), 1);
  EXPECT_EQ(host.out(), "");
  EXPECT_EQ(
      host.err(),
      messages({"число узлов: «1000» — не хватает памяти для контрольных точек обратного хода"}));
  EXPECT_EQ(host.pauses, 0);
}

}  // namespace
}  // namespace sweep

namespace sweep {
namespace {

// The picture goes to its file whole, beside a listing that stays as it is;
// a picture that cannot be made, written or put in place gets its message and
// status 1 after the whole listing; a listing cut short, or input at fault,
// leaves no picture.
TEST(Picture, IsWrittenWholeOrNotAtAll) {
  const char* const arguments[] = {"--plot=y.svg"};
  const std::string message = cp1251("progonka: не удалось записать рисунок в файл «y.svg»");
  const struct {
    const char* what;
    std::string input;
    int create_failure = 0, whole_fail_from = -1, commit_failure = 0, output_fails_from = -1;
    int status;
    bool pictured;
    std::string err;
  } cases[] = {
      {"written", kFirst, 0, -1, 0, -1, 0, true, ""},
      {"folder missing", kFirst, 2, -1, 0, -1, 1, false, message + ": reason 2\n"},
      {"a write fails", kFirst, 0, 0, 0, -1, 1, false, message + ": reason 28\n"},
      {"the rename fails", kFirst, 0, -1, 5, -1, 1, false, message + ": reason 5\n"},
      {"the listing fails", kFirst, 0, -1, 0, 6, 1, false,
       cp1251("progonka: ошибка записи в стандартный вывод\n")},
      {"bad input", "6 0 x\n", 0, -1, 0, -1, 1, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(c.input);
    host.create_failure = c.create_failure;
    host.whole_fail_from = c.whole_fail_from;
    host.whole_reason = 28;
    host.commit_failure = c.commit_failure;
    if (c.output_fails_from >= 0) host.fail_output_from(c.output_fails_from);
    EXPECT_EQ(run(host, {.arguments = arguments}), c.status);
    EXPECT_FALSE(host.whole_open);  // committed or discarded, whatever happened
    EXPECT_EQ(host.files_written.contains("y.svg"), c.pictured);
    if (std::string_view(c.what) == "bad input") {
      EXPECT_EQ(host.whole_creates, 0);
      continue;
    }
    if (c.output_fails_from < 0) {
      EXPECT_EQ(host.out(), worked_from(0));  // the whole listing, as without a picture
      EXPECT_EQ(host.err(), c.err);
      EXPECT_EQ(host.pauses, 1);
    } else {
      EXPECT_EQ(host.err(), c.err);  // that failure alone
    }
    if (c.pictured) {
      const std::string& svg = host.files_written["y.svg"];
      EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
      EXPECT_TRUE(svg.ends_with("</svg>\n"));
      EXPECT_NE(svg.find("N = <tspan class=\"nodes\">6</tspan>"), std::string::npos);
    }
  }
}

// The same picture from a solve on threads in every layout as on one thread,
// with every form of the listing.
TEST(Picture, OnThreadsIsTheOneOfOneThread) {
  const char* const forms[][2] = {{"--plot=y.svg", nullptr},
                                  {"--plot=y.svg", "-a"},
                                  {"--plot=y.svg", "-t"},
                                  {"--plot=y.svg", "-d17"}};
  const char* const inputs[] = {"20000 -1e9 1e9 1 1 0 0.1 0 0 1 1e-6\n",
                                "30000 -1.5 2.5 0.75 -3 -1 0.125 0.5 -7 0.999 1e6\n",
                                "80 0 1 0 1 0 0 2 2 0 1\n"};
  for (const auto& form : forms) {
    const std::size_t count = form[1] == nullptr ? 1 : 2;
    for (const char* input : inputs) {
      SCOPED_TRACE(std::string(input) + (count == 2 ? form[1] : ""));
      FakeHost alone(input), threaded(input);
      pipeline::Settings one, many;
      one.workers = 0;
      many.workers = 3;
      many.segment = 64;
      many.chunk = 16;
      many.threshold = 0;
      EXPECT_EQ(run(alone, {.arguments = {form, count}, .solve = one}), 0);
      EXPECT_EQ(run(threaded, {.arguments = {form, count}, .solve = many}), 0);
      ASSERT_TRUE(alone.files_written.contains("y.svg"));
      EXPECT_TRUE(threaded.files_written["y.svg"] == alone.files_written["y.svg"]);
      EXPECT_EQ(threaded.out(), alone.out());
    }
  }
}

}  // namespace
}  // namespace sweep
