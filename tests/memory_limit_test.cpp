// The built program under a small limit on its address space: whatever it
// cannot have, it ends with status 1 and one line on standard error, or it goes
// on with less (fewer threads, a smaller buffer) and writes everything; never a
// signal, never status 0 with part of the listing.

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "program.hpp"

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
// anything. A locale from a file cannot be had either where memory is this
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

}  // namespace
}  // namespace sweep::testing
