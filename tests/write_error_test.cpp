// The built program on a Linux host whose standard output cannot be written:
// the message says the system's reason, in the locale's language and set.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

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
};

void PrintTo(const LostCase& c, std::ostream* os) {
  *os << c.errnum << " under " << c.locale;
}

// The message as the program writes it under the case's locale: Windows-1251
// under a Windows-1251 locale, UTF-8 otherwise, with the system's reason there.
std::string expected_message(const LostCase& c) {
  const std::string reason = system_reason(c.errnum, c.locale);
  const std::string_view message = "progonka: ошибка записи в стандартный вывод: ";
  if (std::string_view(c.locale) == kWindows1251Locale) return cp1251(message) + reason + "\n";
  return std::string(message) + reason + "\n";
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
  Child child(start(environment(c.locale), in_read.get(), out_write.get(), err_write.get(),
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
  if (!locale_installed(c.locale)) GTEST_SKIP() << "locale " << c.locale << " is not installed";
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
