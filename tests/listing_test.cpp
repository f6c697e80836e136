#include "solver/listing.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "format/lines.hpp"
#include "io/writer.hpp"
#include "listing_run.hpp"
#include "pipeline/pipeline.hpp"
#include "recorder.hpp"

namespace sweep::solver {
namespace {

using testing::Recorder;

TEST(Listing, WritesOnlyValuesStrictlyBetweenTheEnds) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  Recorder sink;
  io::Writer out(sink, io::Writer::Buffer::listing);
  Listing offer(out, -1, 2);
  // NaN compares false with both ends, so a check phrased as "not outside" would let it through.
  for (double y : {0.5, -1.0, 2.0, 1.999, -0.999, 3.0, -5.0, 0.5, kInf, -kInf,
                   std::numeric_limits<double>::quiet_NaN(), -0.0})
    offer(y);
  // Values may still sit in the writer's buffer until this call.
  out.flush();
  EXPECT_EQ(sink.bytes, "0.5\n1.999\n-0.999\n0.5\n-0\n");
}

TEST(Listing, NothingPassesWhenTheEndsAreReversedOrEqual) {
  Recorder sink;
  io::Writer out(sink, io::Writer::Buffer::listing);
  Listing reversed(out, 2, -1);
  Listing equal(out, 1, 1);
  // 0 lies between -1 and 2, so it would be listed if reversed ends were swapped.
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
  // std::to_string prints six decimals, hence 0.500000 here.
  EXPECT_EQ(sink.seen, "0.500000\n1.500000\n-0.500000\n");
}

// Every form of the listing, on one thread and on threads in many layouts,
// against the whole tables formatted by the C library: the values of Y[N-1]
// down to Y[3], or the table's rows from Y[3] up.
TEST(Listings, AreTheWholeTablesFormatted) {
  const char* const problems[] = {
      "6 0 6 0 1 0 0 0 1 1 1",
      "5 0 5 0 1 0 0 0 0 1 2",
      "4 0 6 0 1 0 0 0 1 1 1",
      "3 0 6 0 1 0 0 0 1 1 1",
      "1 0 6 0 1 0 0 0 1 1 1",
      "6 6 0 0 1 0 0 0 1 1 1",
      "20 -5 5 0.3 0.7 1.1 -0.2 0.9 0.05 1.01 -3",
      "10 -1e-5 1e-5 1 1 0 0 0 0.1 0 1e-9",
      "50 -1e200 1e200 2 3 1.5 0.1 -0.5 0.25 0.125 1e180",
      "30 -1e308 1e308 1e308 1e308 2 1e308 3 -1e308 0.5 1e-320",  // infinities and NaNs
      "1000 -1 1 1 1 0.01 0.5 0.3 0.1 0.7 0.9",
      "1000 -1e9 1e9 1 1 0 0.1 0 0 0 1",
      "20001 0 1 2 3 1.0001 0.3 0.999 0.7 1.01 -0.2",
      "30000 -1.5 2.5 0.75 -3 -1 0.125 0.5 -7 0.999 1e6",
  };
  const pipeline::Listing listings[] = {
      {},
      {.all = true},
      {.table = true},
      {.all = true, .table = true},
      {.digits = 1},
      {.digits = 12},
      {.digits = 17},
      {.digits = format::kShortest},
      {.all = true, .digits = 1},
      {.table = true, .digits = 12},
      {.all = true, .table = true, .digits = 17},
      {.all = true, .table = true, .digits = format::kShortest},
  };
  // Layouts: one thread with the program's segments and with small ones (side
  // by side), and threads with small segments and pieces, with two buffers
  // only, and with one worker, which recomputes segments four together.
  struct Layout {
    int workers;
    std::size_t segment, chunk;
    std::uint64_t storage;
  };
  const Layout layouts[] = {
      {0, std::size_t{1} << 14, 0, pipeline::Settings{}.storage},
      {0, 7, 0, pipeline::Settings{}.storage},
      {3, 7, 3, pipeline::Settings{}.storage},
      {6, 64, 16, 1},
      {1, 50, 10, pipeline::Settings{}.storage},
      {2, 1, 1, pipeline::Settings{}.storage},
  };
  for (const char* const problem : problems) {
    const Problem p = testing::problem_of(problem);
    for (const pipeline::Listing& l : listings) {
      for (const int exponent_digits : {2, 3}) {
        const std::string expected = testing::reference_listing(p, l, exponent_digits);
        for (const Layout& layout : layouts) {
          if (layout.segment == 1 && p.N > 1000) continue;  // a thread a node: slow for nothing
          SCOPED_TRACE(std::string(problem) + ", all " + std::to_string(l.all) + ", table " +
                       std::to_string(l.table) + ", digits " + std::to_string(l.digits) +
                       ", exponent " + std::to_string(exponent_digits) + ", workers " +
                       std::to_string(layout.workers) + ", segment " +
                       std::to_string(layout.segment));
          pipeline::Settings s;
          s.listing = l;
          s.workers = layout.workers;
          s.segment = layout.segment;
          s.chunk = layout.chunk;
          s.storage = layout.storage;
          s.threshold = 0;
          const testing::Listed listed = testing::listed_by(p, s, exponent_digits);
          EXPECT_TRUE(listed.ok);
          // Compared as a whole, shown only where short.
          EXPECT_TRUE(listed.bytes == expected)
              << (expected.size() < 2000 ? listed.bytes + "\nexpected\n" + expected : "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace sweep::solver
