// The built program under a small limit on its address space: whatever it
// cannot have, it ends with status 1 and one line on standard error, or it goes
// on with less (fewer threads, a smaller buffer) and writes everything; never a
// signal, never status 0 with part of the listing.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "posix_process.hpp"
#include "program.hpp"
#include "sanitizers.hpp"

namespace sweep::testing {
namespace {

// The dynamic loader maps the program's libraries and their thread-local data
// before any of its code runs; below a limit of about 5.75 MiB it cannot, and
// says so itself with status 127, a status the program never gives.
bool never_started(const Outcome& r) {
  return r.ended == "exit 127" && !r.err.starts_with("progonka");
}

// What the program wrote on standard error. Under AddressSanitizer, which stands
// in for the limit with one of its own, each allocation it refuses adds a
// warning line of the sanitizer's.
std::string program_errors(std::string_view err) {
  std::string kept;
  while (!err.empty()) {
    const std::size_t end = std::min(err.find('\n'), err.size() - 1) + 1;
    const std::string_view line = err.substr(0, end);
    if (!(line.starts_with("==") &&
          line.find("AddressSanitizer failed to allocate") != std::string_view::npos))
      kept += line;
    err.remove_prefix(end);
  }
  return kept;
}

// The locale of these runs: "C", which the C library has without loading
// anything. A locale from a file cannot be loaded either where memory is this
// short, and the run then takes C's set for the texts, UTF-8, as it should.
constexpr const char* kTextsLocale = "C";

void expect_whole_or_refused(Outcome r, const Outcome& whole) {
  if (never_started(r)) return;
  r.err = program_errors(r.err);
  if (r.ended == "exit 0") {
    EXPECT_TRUE(r.out == whole.out);  // megabytes: not shown when they differ
    EXPECT_EQ(r.err, "");
    return;
  }
  EXPECT_EQ(r.ended, "exit 1");
  EXPECT_TRUE(whole.out.starts_with(r.out));
  EXPECT_TRUE(r.err.starts_with("progonka: ")) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
}

// Runs input under each address-space limit from `from` to `to` bytes, `step`
// apart: each must end as expect_whole_or_refused says. Returns how many runs
// started at all.
int scan_limits(std::string_view input, std::uint64_t from, std::uint64_t to, std::uint64_t step) {
  const Outcome whole = run_program({.input = input, .locale = kTextsLocale});
  EXPECT_EQ(whole.ended, "exit 0");
  int started = 0;
  for (std::uint64_t limit = from; limit <= to; limit += step) {
    SCOPED_TRACE(limit);
    const Outcome r = run_program({.input = input, .locale = kTextsLocale, .address_space = limit});
    expect_whole_or_refused(r, whole);
    started += never_started(r) ? 0 : 1;
  }
  return started;
}

TEST(AddressSpaceLimit, EndsWithStatusZeroOrOneAndNeverCutsTheListing) {
  // One thread, and threads for a listing of 10^6 values.
  for (const std::string_view input :
       {"6 0 6 0 1 0 0 0 1 1 1\n", "1000000 0 1 1 1 0 0.1 0 0 0 1\n"}) {
    SCOPED_TRACE(input);
    EXPECT_GT(scan_limits(input, 5u << 20, 14u << 20, 1u << 18), 30);
  }
}

// Just above what the loader needs, the heap can hardly grow: there the C++
// library's nothrow form of new, which tries the throwing one, would find no
// memory for the throw itself and end the process in std::terminate. A fine
// scan of those limits, where the coarse one above steps over them.
TEST(AddressSpaceLimit, BarelyEnoughToStartGivesStatusZeroOrOne) {
  EXPECT_GT(scan_limits("6 0 6 0 1 0 0 0 1 1 1\n", 5376u << 10, 6400u << 10, 8u << 10), 50);
}

// Seven cores ask for six workers; their storage does not fit in 12 MiB, one
// thread's does: the run goes on with fewer and lists everything.
TEST(AddressSpaceLimit, TheCoreCountDoesNotDecideWhetherARunIsRefused) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 7) GTEST_SKIP() << "needs 7 cores, has " << CPU_COUNT(&allowed);
  cpu_set_t seven;
  CPU_ZERO(&seven);
  for (std::size_t cpu = 0, taken = 0; taken < 7; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &seven);
      ++taken;
    }
  }
  const std::string_view input = "1000000 0 1 1 1 0 0.1 0 0 0 1\n";
  const Outcome whole = run_program({.input = input, .locale = kTextsLocale});
  // The program inherits this thread's cores.
  ASSERT_EQ(sched_setaffinity(0, sizeof seven, &seven), 0);
  const Outcome r = run_program(
      {.input = input, .locale = kTextsLocale, .address_space = std::uint64_t{12} << 20});
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(r.ended, "exit 0") << r.err;
  EXPECT_TRUE(r.out == whole.out);
  EXPECT_EQ(program_errors(r.err), "");
}

// Under a sanitizer, which maps terabytes of shadow memory, the program's
// address space is no figure a limit can be set to.
constexpr bool kSanitized = kAddressSanitized || kThreadSanitized;

// A run of input under a limit of `limit` bytes on its address space, its
// output to /dev/null, as a user would try a large N: how it ended and what it
// wrote on standard error. One that takes longer than `longest` is killed.
Outcome run_to_null(std::string_view input, const char* locale, std::uint64_t limit,
                    std::chrono::seconds longest) {
  Fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  int in[2], err[2];
  if (null.get() < 0 || ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("no streams");
  Fd in_read(in[0]), in_write(in[1]);
  if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("no streams");
  Fd err_read(err[0]), err_write(err[1]);
  Conditions conditions;
  conditions.address_space = limit;
  Child child(start(environment(locale), in_read.get(), null.get(), err_write.get(),
                    Session::shared, conditions));
  in_read.reset();
  err_write.reset();
  // Far less than a pipe holds: neither write nor the program waits for the other.
  EXPECT_EQ(::write(in_write.get(), input.data(), input.size()),
            static_cast<ssize_t>(input.size()));
  in_write.reset();
  Outcome r;
  const std::optional<int> status = child.wait_until(Clock::now() + longest);
  if (!status) {
    r.ended = "hung";
    return r;  // the child is killed as it goes
  }
  r.ended = how_ended(*status);
  char chunk[4096];
  for (ssize_t n; (n = ::read(err_read.get(), chunk, sizeof chunk)) > 0;)
    r.err.append(chunk, static_cast<std::size_t>(n));
  return r;
}

// The mebibytes a refusal of N says a run needs, or 0 when it says none.
std::uint64_t figure_of(const std::string& err, const std::string& said_before) {
  if (!err.starts_with(said_before)) return 0;
  std::uint64_t mebibytes = 0;
  for (std::size_t i = said_before.size(); i < err.size() && err[i] >= '0' && err[i] <= '9'; ++i)
    mebibytes = mebibytes * 10 + static_cast<unsigned>(err[i] - '0');
  return mebibytes;
}

// A user refused at the largest N sets the limit to the address space the
// message gives, and the run goes on with it, whether the locale could be set
// up under the first limit (C needs nothing loaded) or not (a Russian one, for
// which 6 MiB leave no room); with 2 MiB less the run is still refused, and
// given no larger figure: the figure is what the run needs, not a guess on the
// safe side. The run at the figure is a whole solve on one thread (the threads
// have no room to start): many seconds.
class RefusalsFigure : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusalsFigure, IsALimitUnderWhichTheRunGoesOn) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime maps more than any limit";
  const char* const locale = GetParam();
  if (!locale_installed(locale)) GTEST_SKIP() << "locale " << locale << " is not installed";
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr std::chrono::seconds kLongest{300};
  const std::string_view input = "2147483647 1 0 0 1 0 0 0 1 1 1\n";  // lists nothing
  const std::string said =
      "progonka: число узлов: «2147483647» — не хватает памяти для "
      "контрольных точек обратного хода: запуску нужно ";

  const Outcome refused = run_to_null(input, locale, 6 * kMiB, kLongest);
  ASSERT_EQ(refused.ended, "exit 1") << refused.err;
  const std::uint64_t figure = figure_of(refused.err, said);
  ASSERT_GT(figure, 6u) << refused.err;
  EXPECT_TRUE(refused.err.ends_with(" МиБ адресного пространства\n")) << refused.err;

  const Outcome enough = run_to_null(input, locale, figure * kMiB, kLongest);
  EXPECT_EQ(enough.ended, "exit 0") << figure << " MiB: " << enough.err;
  EXPECT_EQ(enough.err, "");

  const Outcome short_of_it = run_to_null(input, locale, (figure - 2) * kMiB, kLongest);
  EXPECT_EQ(short_of_it.ended, "exit 1") << figure - 2 << " MiB";
  EXPECT_TRUE(short_of_it.err.starts_with(said)) << short_of_it.err;
  // Nor does the figure grow with the limit that refused the run.
  EXPECT_LE(figure_of(short_of_it.err, said), figure) << short_of_it.err;
}

INSTANTIATE_TEST_SUITE_P(AddressSpaceLimit, RefusalsFigure, ::testing::Values("C", "ru_RU.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.index == 0 ? "C" : "RussianUtf8");
                         });

}  // namespace
}  // namespace sweep::testing
