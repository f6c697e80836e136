#include "solver/listing.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "io/writer.hpp"
#include "recorder.hpp"

namespace sweep::solver {
namespace {

using testing::Recorder;

TEST(Listing, WritesOnlyValuesStrictlyBetweenTheEnds) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  Recorder sink;
  io::Writer out(sink, io::Writer::Buffer::listing);
  Listing offer(out, -1, 2);
  for (double y : {0.5, -1.0, 2.0, 1.999, -0.999, 3.0, -5.0, 0.5, kInf, -kInf,
                   std::numeric_limits<double>::quiet_NaN(), -0.0})
    offer(y);
  out.flush();
  EXPECT_EQ(sink.bytes, "0.5\n1.999\n-0.999\n0.5\n-0\n");
}

TEST(Listing, NothingPassesWhenTheEndsAreReversedOrEqual) {
  Recorder sink;
  io::Writer out(sink, io::Writer::Buffer::listing);
  Listing reversed(out, 2, -1);
  Listing equal(out, 1, 1);
  for (double y : {-1.0, 0.0, 1.0, 2.0}) {
    reversed(y);
    equal(y);
  }
  out.flush();
  EXPECT_EQ(sink.bytes, "");
}

// The listing is built on its sink: any one with the writer's put_line gets the
// same values, in the order offered.
TEST(Listing, AnotherSinkGetsTheSameValues) {
  struct Values {
    std::string seen;
    void put_line(double y) { seen += std::to_string(y) + "\n"; }
  } sink;
  Listing offer(sink, -1, 2);
  for (double y : {0.5, -1.0, 2.0, 1.5, std::numeric_limits<double>::quiet_NaN(), -0.5})
    offer(y);
  EXPECT_EQ(sink.seen, "0.500000\n1.500000\n-0.500000\n");
}

}  // namespace
}  // namespace sweep::solver
