#include "console/listing.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "recorder.hpp"

namespace sweep::console {
namespace {

using testing::Recorder;

TEST(Listing, WritesOnlyValuesStrictlyBetweenTheEnds) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  Recorder sink;
  Writer out(sink);
  Listing offer(out, -1, 2);
  for (double y : {0.5, -1.0, 2.0, 1.999, -0.999, 3.0, -5.0, 0.5, kInf, -kInf,
                   std::numeric_limits<double>::quiet_NaN(), -0.0})
    offer(y);
  out.flush();
  EXPECT_EQ(sink.bytes, "0.5\n1.999\n-0.999\n0.5\n-0\n");
}

TEST(Listing, NothingPassesWhenTheEndsAreReversedOrEqual) {
  Recorder sink;
  Writer out(sink);
  Listing reversed(out, 2, -1);
  Listing equal(out, 1, 1);
  for (double y : {-1.0, 0.0, 1.0, 2.0}) {
    reversed(y);
    equal(y);
  }
  out.flush();
  EXPECT_EQ(sink.bytes, "");
}

// Values listed through another way of writing keep the filter and the order.
TEST(Listing, AnotherWayOfWritingGetsTheSameValues) {
  static std::string seen;
  seen.clear();
  Recorder sink;
  Writer out(sink);
  Listing offer(out, -1, 2, [](Writer& w, double y) {
    w.put("<");
    seen += std::to_string(y) + " ";
  });
  for (double y : {0.5, -1.0, 2.0, 1.5, std::numeric_limits<double>::quiet_NaN(), -0.5})
    offer(y);
  out.flush();
  EXPECT_EQ(seen, "0.500000 1.500000 -0.500000 ");
  EXPECT_EQ(sink.bytes, "<<<");
}

}  // namespace
}  // namespace sweep::console
