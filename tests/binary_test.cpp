// The built program on pipes and into output that cannot be written, the way a
// script runs it, on either host.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.hpp"
#include "program.hpp"

namespace sweep::testing {
namespace {

constexpr std::string_view kAskNodes = kPrompts[0];
const std::string kAllPrompts = [] {
  std::string all;
  for (std::string_view prompt : kPrompts)
    all += prompt;
  return all;
}();

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// A failure is one line on standard error, and no more.
void expect_one_line(std::string_view err) {
  const std::string line_break = as_written("\n");
  EXPECT_GT(err.size(), line_break.size()) << err;
  EXPECT_EQ(err.find(line_break), err.size() - line_break.size()) << err;
}

struct PipedCase {
  const char* name;
  std::string_view input;
  std::string_view values;  // the lines after the header, as the Linux build writes them
};

void PrintTo(const PipedCase& c, std::ostream* os) {
  *os << c.name;
}

class PipedRun : public ::testing::TestWithParam<PipedCase> {};

// A pipe gets the Windows-1251 bytes and numbers with ".".
TEST_P(PipedRun, WritesWindows1251PromptsHeaderAndValues) {
  const PipedCase& c = GetParam();
  const Outcome r = run_program({.input = c.input});
  EXPECT_EQ(r.ended, "exit 0");
  EXPECT_EQ(r.out, as_written(cp1251(kAllPrompts) + cp1251(kHeader)) + values_as_written(c.values) +
                       pause_prompt());
  EXPECT_FALSE(contains(r.out, cp1251(kPause)));
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PipedRun,
    ::testing::Values(
        PipedCase{"WorkedExample", "6 0 6 0 1 0 0 0 1 1 1\n", "2.5\n0.75\n"},
        PipedCase{"SecondExample", "5 0 5 0 1 0 0 0 0 1 2\n", "4\n3\n"},
        PipedCase{"OneValueAPrompt", "6\n0\n6\n0\n1\n0\n0\n0\n1\n1\n1\n", "2.5\n0.75\n"},
        PipedCase{"CarriageReturns", "6\r\n0 6\r\n0 1\r\n0 0\r\n0 1\r\n1 1\r\n", "2.5\n0.75\n"},
        PipedCase{"ScientificNotation", "10 -1e-5 1e-5 1 1 0 0 0 0.1 0 1e-9\n",
                  "-1e-05\n-1e-05\n1e-05\n1e-05\n-1e-05\n-1e-05\n1e-05\n"},
        PipedCase{"NoNodeOffered", "3 0 6 0 1 0 0 0 1 1 1\n", ""}),
    [](const ::testing::TestParamInfo<PipedCase>& run) { return std::string(run.param.name); });

class PipedBadInput : public ::testing::TestWithParam<std::string_view> {};

TEST_P(PipedBadInput, FailsWithOneLineOnStderrAndNoValues) {
  const Outcome r = run_program({.input = GetParam()});
  EXPECT_EQ(r.ended, "exit 1");
  EXPECT_TRUE(r.out.starts_with(cp1251(kAskNodes))) << r.out;
  EXPECT_TRUE(r.out.ends_with(pause_prompt())) << r.out;
  EXPECT_FALSE(contains(r.out, cp1251(kHeader))) << r.out;
  EXPECT_FALSE(contains(r.out, cp1251(kPause))) << r.out;
  expect_one_line(r.err);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipedBadInput,
                         ::testing::Values("abc\n", "0\n", "6 0,5\n", "", "6 0 6 0 1 0 0 0 1 1\n",
                                           // no second try, though one follows
                                           "6 x\n0 6 0 1 0 0 0 1 1 1\n"));

// The solve keeps no table of N entries: a run whose eight tables would take
// 1.8 GiB runs to the end within 1 GiB of address space (on a host that limits it).
TEST(PipedMemory, ALargeNRunsInASmallAddressSpace) {
  const Outcome r = run_program(
      {.input = "30000000 6 0 0 1 0 0 0 1 1 1\n", .address_space = std::uint64_t{1} << 30});
  EXPECT_EQ(r.ended, "exit 0");
  EXPECT_EQ(r.out, as_written(cp1251(kAllPrompts) + cp1251(kHeader)) + pause_prompt());
  EXPECT_EQ(r.err, "");
}

// Ctrl+Z (0x1A) in piped input: on Windows the runtime's text mode takes it for
// the end of the input, as the platform's programs do; on Linux it is a byte
// like any other, here part of the token "1\x1A", which is no number.
TEST(PipedCtrlZ, EndsTheInputOnWindowsOnlyAsEachPlatformHasIt) {
  const Outcome r = run_program({.input = "6 0 6 0 1 0 0 0 1 1\x1A 1\n"});
  EXPECT_EQ(r.ended, "exit 1");
  EXPECT_EQ(r.out, as_written(prompts(6)) + pause_prompt());
#ifdef _WIN32
  const std::string_view message =
      "progonka: ввод закончился, не введено значение: начальная ордината прямой f(x)\n";
#else
  const std::string_view message = "progonka: угловой коэффициент прямой f(x): «1?» — не число\n";
#endif
  EXPECT_EQ(r.err, as_written(cp1251(message)));
}

#ifdef _WIN32
// What the system says, in Windows-1251, when a pipe whose reader is gone is written.
std::string lost_pipe_text() {
  SECURITY_ATTRIBUTES plain{sizeof plain, nullptr, FALSE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &plain, 0)) return "no pipe";
  CloseHandle(r);
  DWORD written = 0;
  const BOOL ok = WriteFile(w, "1", 1, &written, nullptr);
  const DWORD code = GetLastError();
  CloseHandle(w);
  if (ok) return "the write did not fail";
  wchar_t wide[512];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, wide, 512, nullptr);
  std::string utf8(3 * n, '\0');
  utf8.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr)));
  return cp1251(utf8);
}
#endif

// On one thread and on several (from N = 131,072): a message, status 1, and no
// thread left waiting.
TEST(LostOutput, FailsWithAMessageOnStderr) {
  for (const std::string_view input :
       {"6 0 6 0 1 0 0 0 1 1 1\n", "300000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n"}) {
    SCOPED_TRACE(input);
    const Outcome r = run_program({.input = input, .output_fails = true});
    EXPECT_EQ(r.ended, "exit 1");
    expect_one_line(r.err);
    // With the system's reason, whatever it is on this host.
    const std::string message = cp1251("progonka: ошибка записи в стандартный вывод: ");
    EXPECT_TRUE(r.err.starts_with(message)) << r.err;
    EXPECT_GT(r.err.size(), message.size() + as_written("\n").size()) << r.err;
#ifdef _WIN32
    // The system's own text for a pipe no one reads, as far as the program gives
    // it (not its closing full stop and line break).
    const std::string reason = r.err.substr(message.size(), r.err.size() - message.size() - 2);
    EXPECT_TRUE(lost_pipe_text().starts_with(reason)) << reason << " | " << lost_pipe_text();
#endif
  }
}

// Input that cannot be read: a message with the system's reason, whatever it
// is on this host, and status 1.
TEST(UnreadableInput, SaysWhy) {
  const Outcome r = run_program({.input = "", .input_fails = true});
  EXPECT_EQ(r.ended, "exit 1");
  expect_one_line(r.err);
  const std::string message = cp1251("progonka: число узлов: ошибка чтения ввода: ");
  EXPECT_TRUE(r.err.starts_with(message)) << r.err;
  EXPECT_GT(r.err.size(), message.size() + as_written("\n").size()) << r.err;
}

// The command line -------------------------------------------------------

// What each argument asks for is the unit test's (command_line_test.cpp); here,
// that the built program answers, with its statuses and bytes on this host.

// Under a Windows-1251 locale a Linux pipe gets the texts' own bytes, as a
// Windows pipe does: one byte a character.
constexpr const char* kCp1251Locale = "ru_RU.CP1251";
constexpr std::string_view kWorkedExample = "6 0 6 0 1 0 0 0 1 1 1\n";

// An argument as typed under that locale: its bytes on Linux; on Windows the
// wide characters it stands for, which the runner takes as UTF-8.
std::string typed_argument(std::string_view utf8) {
#ifdef _WIN32
  return std::string(utf8);
#else
  return cp1251(utf8);
#endif
}

// With input waiting, the usage text and nothing else: no prompt, no listing, no
// pause; every line ends as lines end on this host. On Windows "/?" asks for it too.
TEST(CommandLine, HelpReadsNothingAndEndsWithStatusZero) {
  std::vector<std::string> forms{"--help"};
#ifdef _WIN32
  forms.emplace_back("/?");
#endif
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    const Outcome r = run_program({.input = kWorkedExample, .arguments = {form}});
    EXPECT_EQ(r.ended, "exit 0");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(contains(r.out, cp1251(kAskNodes))) << r.out;
    EXPECT_FALSE(contains(r.out, cp1251(kHeader))) << r.out;
    if (!pause_prompt().empty()) {
      EXPECT_FALSE(contains(r.out, pause_prompt())) << r.out;
    }
    const std::string line_break = as_written("\n");
    EXPECT_TRUE(r.out.ends_with(line_break)) << r.out;
    std::size_t lines = 0;
    for (std::size_t at = r.out.find('\n'); at != std::string::npos;
         at = r.out.find('\n', at + 1)) {
      ++lines;
      EXPECT_EQ(r.out.compare(at + 1 - line_break.size(), line_break.size(), line_break), 0)
          << "a bare line feed at byte " << at;
    }
    EXPECT_GT(lines, 11u) << r.out;
  }
}

TEST(CommandLine, VersionIsTheProjectsVersion) {
  const Outcome r = run_program({.input = kWorkedExample, .arguments = {"--version"}});
  EXPECT_EQ(r.ended, "exit 0");
  EXPECT_EQ(r.out, as_written("progonka " SWEEP_PROJECT_VERSION "\n"));
  EXPECT_EQ(r.err, "");
}

// One line on standard error, status 2, nothing on standard output (so no
// pause on Windows either). An argument reaches the program whole, as the
// host hands it over, spaces and tabs and letters in its own bytes included.
TEST(CommandLine, ABadArgumentIsNamedWithAPointerToHelp) {
  if (!locale_available(kCp1251Locale))
    GTEST_SKIP() << "locale " << kCp1251Locale << " is not installed";
  const struct {
    std::vector<std::string> arguments;
    std::string_view message;
  } cases[] = {
      {{"--foo"}, "progonka: неизвестный параметр «--foo»; справка: progonka --help\n"},
      {{"f", "a b\tc"}, "progonka: лишний аргумент «a b?c»; справка: progonka --help\n"},
      {{"f", typed_argument("шесть")},
       "progonka: лишний аргумент «шесть»; справка: progonka --help\n"},
      {{"-q", typed_argument("--digits=шесть")},
       "progonka: неверное значение «шесть» параметра «--digits»: нужно число от 1 до 17 или "
       "exact; справка: progonka --help\n"},
      {{"-d"}, "progonka: параметру «-d» нужно значение; справка: progonka --help\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Outcome r =
        run_program({.input = kWorkedExample, .arguments = c.arguments, .locale = kCp1251Locale});
    EXPECT_EQ(r.ended, "exit 2");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, as_written(cp1251(c.message)));
  }
}

// With no input either: a run that read would also say that none came.
TEST(CommandLine, HelpOrVersionThatCannotBeWrittenFails) {
  for (const char* form : {"--help", "--version"}) {
    SCOPED_TRACE(form);
    const Outcome r = run_program({.input = "", .arguments = {form}, .output_fails = true});
    EXPECT_EQ(r.ended, "exit 1");
    expect_one_line(r.err);
  }
}

// The file operand ----------------------------------------------------------

// A folder of the test's own, made the working one while it lives, so that
// the files handed to the program are named short: the quote of a name is cut
// after 40 characters.
class Folder {
 public:
  Folder()
      : before_(std::filesystem::current_path()),
        path_(std::filesystem::temp_directory_path() /
              ("progonka-test-" + std::to_string(std::random_device()()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
    std::filesystem::create_directory(path_);
    std::filesystem::current_path(path_);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::current_path(before_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Writes a file of these bytes; its name is given in UTF-8 and returned as
  // the argument that names it on this host.
  std::string write(std::string_view utf8_name, std::string_view bytes) const {
    std::ofstream file(path_ / native(utf8_name), std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(file.flush()) << utf8_name;
    return typed_argument(utf8_name);
  }
  void make_folder(std::string_view utf8_name) const {
    std::filesystem::create_directory(path_ / native(utf8_name));
  }

 private:
  // A name as this host's files have it: on Linux the bytes of the Windows-1251
  // locale the runs are under; on Windows its characters.
  static std::filesystem::path native(std::string_view utf8) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(cp1251(utf8));
#endif
  }

  std::filesystem::path before_, path_;
};

// The file is read in place of standard input, as it would be piped: the same
// bytes on both streams and the same status, a Cyrillic name too; standard
// input, which holds something else, is not read.
TEST(FileOperand, IsReadAsTheSameInputPiped) {
  if (!locale_available(kCp1251Locale))
    GTEST_SKIP() << "locale " << kCp1251Locale << " is not installed";
  const Folder folder;
  for (const std::string_view input :
       {kWorkedExample, std::string_view("6 0 6 0 1 0 0 0 1 1 1\r\n"),
        std::string_view("\xEF\xBB\xBF"
                         "6 0 6 0 1 0 0 0 шесть 1 1\n"),
        std::string_view("6 0 x")}) {
    for (const char* name : {"problem.txt", "задача.txt"}) {
      SCOPED_TRACE(std::string(name) + ": " + std::string(input));
      const std::string argument = folder.write(name, input);
      const Outcome piped = run_program({.input = input, .locale = kCp1251Locale});
      const Outcome named = run_program(
          {.input = "abc\n", .arguments = {"-d", "6", argument}, .locale = kCp1251Locale});
      EXPECT_EQ(named.ended, piped.ended);
      EXPECT_EQ(named.out, piped.out);
      EXPECT_EQ(named.err, piped.err);
    }
  }
}

TEST(FileOperand, DashIsStandardInput) {
  const Outcome piped = run_program({.input = kWorkedExample});
  const Outcome dash = run_program({.input = kWorkedExample, .arguments = {"-"}});
  EXPECT_EQ(dash.ended, "exit 0");
  EXPECT_EQ(dash.out, piped.out);
  EXPECT_EQ(dash.err, piped.err);
}

// One line that names the file, with the system's reason, whatever it is on
// this host; status 1, and nothing else written, no pause either.
TEST(FileOperand, OneThatCannotBeOpenedIsNamed) {
  if (!locale_available(kCp1251Locale))
    GTEST_SKIP() << "locale " << kCp1251Locale << " is not installed";
  const Folder folder;
  folder.make_folder("папка");
  for (const char* name : {"нет.txt", "папка"}) {
    SCOPED_TRACE(name);
    const Outcome r = run_program(
        {.input = kWorkedExample, .arguments = {typed_argument(name)}, .locale = kCp1251Locale});
    EXPECT_EQ(r.ended, "exit 1");
    EXPECT_EQ(r.out, "");
    expect_one_line(r.err);
    const std::string message =
        cp1251("progonka: не удалось открыть файл «" + std::string(name) + "»: ");
    EXPECT_TRUE(r.err.starts_with(message)) << r.err;
    EXPECT_GT(r.err.size(), message.size() + as_written("\n").size()) << r.err;
  }
}

#ifndef _WIN32
// Each failure the system has for it, root's runs too, with the system's own
// text for the reason, read here under the same language (C's).
TEST(FileOperand, EachFailureGivesTheSystemsReason) {
  const Folder folder;
  folder.write("file", kWorkedExample);
  folder.make_folder("folder");
  const std::string too_long(300, 'x');
  const struct {
    std::string argument;
    std::string quoted;
    int error;
  } cases[] = {
      {"missing", "missing", ENOENT},
      {"folder", "folder", EISDIR},
      {"file/x", "file/x", ENOTDIR},
      {too_long, std::string(40, 'x') + "…", ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const Outcome r =
        run_program({.input = kWorkedExample, .arguments = {c.argument}, .locale = "C.UTF-8"});
    EXPECT_EQ(r.ended, "exit 1");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "progonka: не удалось открыть файл «" + c.quoted +
                         "»: " + std::strerror(c.error) + "\n");
  }
}

// A file that opens and cannot be read: its own memory at address 0, which is
// never mapped, cannot be read, by root either.
TEST(FileOperand, AReadThatFailsNamesTheFile) {
  const Outcome r =
      run_program({.input = kWorkedExample, .arguments = {"/proc/self/mem"}, .locale = "C.UTF-8"});
  EXPECT_EQ(r.ended, "exit 1");
  EXPECT_EQ(r.out, kAskNodes);
  EXPECT_EQ(r.err, std::string("progonka: число узлов: ошибка чтения файла «/proc/self/mem»: ") +
                       std::strerror(EIO) + "\n");
}
#endif

// -q from a pipe: standard output holds the listed values alone, with no
// prompt, header or pause (not the command processor's either), and standard
// error no prompt: only the message of a run that fails.
TEST(QuietRun, PipedInputGetsNoPromptAnywhere) {
  const struct {
    std::string_view input;
    const char* ended;
    std::string out, err;
  } cases[] = {
      {"6 0 6 0 1 0 0 0 1 1 1\n", "exit 0", values_as_written("2.5\n0.75\n"), ""},
      {"5 0 5 0 1 0 0 0 0 1 2\n", "exit 0", values_as_written("4\n3\n"), ""},
      {"6 0 x\n", "exit 1", "",
       as_written(cp1251("progonka: правая граница отрезка: «x» — не число\n"))},
      {"", "exit 1", "",
       as_written(cp1251("progonka: ввод закончился, не введено значение: число узлов\n"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Outcome r = run_program({.input = c.input, .arguments = {"-q"}});
    EXPECT_EQ(r.ended, c.ended);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace sweep::testing
