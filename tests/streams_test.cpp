// The built program on a Linux host in settings a careless caller leaves it:
// a small stack, standard streams that are non-blocking pipes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cp1251.hpp"
#include "program.hpp"

namespace sweep::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kWorkedExample = "6 0 6 0 1 0 0 0 1 1 1\n";

std::string worked_output() {
  return prompts(6) + cp1251(kHeader) + "2.5\n0.75\n";
}

// 64 KiB of stack is what a small thread or a tight ulimit gives; the program
// keeps its buffers off the stack and runs in it, a good run and a failing one alike.
TEST(SmallStack, RunsIn64KiB) {
  const Outcome good = run_program({.input = kWorkedExample, .stack = 64 * 1024});
  EXPECT_EQ(good.ended, "exit 0");
  EXPECT_EQ(good.out, worked_output());
  EXPECT_EQ(good.err, "");

  const Outcome bad = run_program({.input = "6 0 x\n", .stack = 64 * 1024});
  EXPECT_EQ(bad.ended, "exit 1");
  EXPECT_EQ(bad.err, cp1251("progonka: правая граница отрезка: «x» — не число\n"));
}

// A non-blocking input with nothing in it yet is waited for, not taken for an error.
TEST(NonBlockingStreams, InputThatComesLateIsWaitedFor) {
  const Outcome r =
      run_program({.input = kWorkedExample, .nonblocking = true, .input_delay = 300ms});
  EXPECT_EQ(r.ended, "exit 0");
  EXPECT_EQ(r.out, worked_output());
  EXPECT_EQ(r.err, "");
}

// A listing of far more than a pipe holds, into a non-blocking pipe that is read
// only after a while: the program waits until it can write, and loses nothing.
TEST(NonBlockingStreams, ASlowReaderGetsTheWholeListing) {
  constexpr std::string_view kLong = "100000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n";
  const Outcome blocking = run_program({.input = kLong});
  ASSERT_EQ(blocking.ended, "exit 0");
  ASSERT_GT(blocking.out.size(), 4u << 16) << "the listing must be more than a pipe holds";
  const Outcome r = run_program({.input = kLong, .nonblocking = true, .output_delay = 300ms});
  EXPECT_EQ(r.ended, "exit 0");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == blocking.out) << r.out.size() << " bytes instead of " << blocking.out.size();
}

}  // namespace
}  // namespace sweep::testing
