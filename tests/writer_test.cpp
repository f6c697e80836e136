#include "io/writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "format/general6.hpp"
#include "recorder.hpp"

namespace sweep::io {
namespace {

// The result of format_general6 bounds the string, so the buffer needs no terminating zero.
std::string formatted(double v) {
  char buffer[format::kMaxFormatted];
  return {buffer, format::format_general6(v, buffer)};
}

using testing::Recorder;

TEST(Writer, HoldsOutputUntilFlushed) {
  Recorder sink;
  Writer w(sink, Writer::Buffer::listing);
  w.put("y = ");
  w.put_line(0.75);
  EXPECT_EQ(sink.writes, 0);
  EXPECT_TRUE(w.flush());
  EXPECT_EQ(sink.bytes, "y = 0.75\n");
  EXPECT_TRUE(w.flush());
  EXPECT_EQ(sink.writes, 1);  // nothing left to hand over
}

// A one-line buffer and the listing's alike: what does not fit goes out in order.
TEST(Writer, KeepsOrderPastTheBuffer) {
  for (const Writer::Buffer capacity : {Writer::Buffer::line, Writer::Buffer::listing}) {
    Recorder sink;
    Writer w(sink, capacity);
    std::string expected;
    const std::string big(100000, 'x');
    for (int i = 0; i < 30000; ++i) {
      w.put_line(i * 0.5);
      expected += formatted(i * 0.5) + "\n";
      // The big block lands between numbered lines: after "7500" and before "7500.5", so bytes
      // still pending must go out ahead of it.
      if (i == 15000) {
        w.put(big);
        expected += big;
      }
    }
    EXPECT_TRUE(w.flush());
    EXPECT_EQ(sink.bytes, expected) << static_cast<std::size_t>(capacity);
    // More than two writes show that output left along the way, not in one piece at the flush.
    EXPECT_GT(sink.writes, 2);
  }
}

// A host whose streams write three exponent digits gets them; fixed notation and
// exponents that already have three are left alone.
TEST(Writer, WidensExponentsToTheHostsWidth) {
  const struct {
    double value;
    const char* two;
    const char* three;
  } cases[] = {
      {1e6, "1e+06", "1e+006"},
      {-1.5e-7, "-1.5e-07", "-1.5e-007"},
      {1.23457e-5, "1.23457e-05", "1.23457e-005"},
      {1e100, "1e+100", "1e+100"},
      {-4.94066e-324, "-4.94066e-324", "-4.94066e-324"},
      {123456, "123456", "123456"},
      {0.0001, "0.0001", "0.0001"},
      {-0.0, "-0", "-0"},
  };
  for (const auto& c : cases) {
    for (const int digits : {2, 3}) {
      Recorder sink;
      Writer w(sink, Writer::Buffer::listing, digits);
      w.put_line(c.value);
      EXPECT_TRUE(w.flush());
      EXPECT_EQ(sink.bytes, std::string(digits == 2 ? c.two : c.three) + "\n") << digits;
    }
  }
}

TEST(Writer, AFailedWriteStaysFailed) {
  Recorder sink;
  Writer w(sink, Writer::Buffer::listing);
  w.put("lost");
  // Set after the put, which only buffers, so the flush is the first to meet the failure.
  sink.fail_from = 0;
  EXPECT_FALSE(w.flush());
  // With the sink restored, the second flush can fail only because the Writer remembers the first;
  // "later" must not reach the sink either.
  sink.fail_from = -1;
  w.put("later");
  EXPECT_FALSE(w.flush());
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(sink.bytes, "");
}

// An Output that keeps each call it is given, a system's text in [brackets].
struct Calls final : Output {
  bool write(std::string_view b) override {
    calls.emplace_back(b);
    return true;
  }
  bool write_with_system(std::string_view before, std::string_view system,
                         std::string_view after) override {
    calls.push_back(std::string(before) + "[" + std::string(system) + "]" + std::string(after));
    return true;
  }
  std::vector<std::string> calls;
};

// A system's text goes over with what was put before and after it, in one
// call; a second one, or one longer than the buffer, first hands over what is held.
TEST(Writer, ASystemsTextGoesOverWithWhatSurroundsIt) {
  Calls sink;
  Writer w(sink, Writer::Buffer::line);
  w.put("progonka: ");
  w.put_system("reason");
  w.put("\n");
  EXPECT_TRUE(w.flush());
  w.put("a: ");
  w.put_system("one");
  w.put(", ");
  w.put_system("two");
  w.put("\n");
  EXPECT_TRUE(w.flush());
  const std::string long_text(300, 'x');
  w.put("b: ");
  w.put_system(long_text);
  EXPECT_TRUE(w.flush());
  w.put("plain\n");
  EXPECT_TRUE(w.flush());
  const std::vector<std::string> expected{
      "progonka: [reason]\n", "a: [one], ", "[two]\n", "b: ", "[" + long_text + "]", "plain\n"};
  EXPECT_EQ(sink.calls, expected);
}

}  // namespace
}  // namespace sweep::io
