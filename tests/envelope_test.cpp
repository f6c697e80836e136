// The values of a solve summed up a column at a time for its picture: the
// columns against the values themselves, summed up again here node by node,
// in pieces in any order and on threads in every layout.

#include "plot/envelope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "listing_run.hpp"
#include "pipeline/pipeline.hpp"
#include "reference_solver.hpp"

namespace sweep {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What the columns should hold, from each node's value in turn: values[j] is
// node from + j's, and falls in the column whose share of the nodes it is in.
std::vector<plot::Column> by_node(const std::vector<double>& values, std::size_t from,
                                  std::size_t columns) {
  std::vector<plot::Column> expected(columns);
  for (std::size_t j = 0; j < values.size(); ++j) {
    const double v = values[j];
    if (!std::isfinite(v)) continue;
    plot::Column& c = expected[j * columns / values.size()];
    if (c.empty()) {
      c = {.low = v,
           .high = v,
           .first = v,
           .last = v,
           .first_node = from + j,
           .last_node = from + j};
    } else {
      c.low = std::min(c.low, v);
      c.high = std::max(c.high, v);
      c.last = v;
      c.last_node = from + j;
    }
  }
  return expected;
}

void expect_columns(std::span<const plot::Column> got, const std::vector<plot::Column>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t c = 0; c < got.size(); ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    EXPECT_EQ(got[c].empty(), expected[c].empty());
    if (got[c].empty() || expected[c].empty()) continue;
    EXPECT_EQ(got[c].low, expected[c].low);
    EXPECT_EQ(got[c].high, expected[c].high);
    EXPECT_EQ(got[c].first, expected[c].first);
    EXPECT_EQ(got[c].last, expected[c].last);
    EXPECT_EQ(got[c].first_node, expected[c].first_node);
    EXPECT_EQ(got[c].last_node, expected[c].last_node);
  }
}

// Every node in one column, the columns in node order, none empty, their sizes
// at most one apart: as many columns as nodes up to the picture's width.
TEST(Grid, SplitsTheNodesEvenly) {
  for (const std::size_t nodes : {1UL, 2UL, 3UL, 959UL, 960UL, 961UL, 1919UL, 1000000UL}) {
    SCOPED_TRACE(nodes);
    const plot::Grid g = plot::Grid::of(3, nodes);
    EXPECT_EQ(g.columns, std::min(nodes, plot::kColumns));
    std::size_t smallest = nodes, largest = 0;
    for (std::size_t c = 0; c < g.columns; ++c) {
      const std::size_t a = g.first_of(c), b = g.first_of(c + 1);
      ASSERT_LT(a, b);
      EXPECT_EQ(g.column(a), c);
      EXPECT_EQ(g.column(b - 1), c);
      smallest = std::min(smallest, b - a);
      largest = std::max(largest, b - a);
    }
    EXPECT_EQ(g.first_of(0), 3U);
    EXPECT_EQ(g.first_of(g.columns), 3 + nodes);
    EXPECT_LE(largest - smallest, 1U);
  }
}

// Values with NaNs and infinities among them, at a column's ends too, added in
// pieces of every size in a shuffled order, and through windows of a few
// columns merged in: the same columns as node by node, the same counts.
TEST(Envelope, HoldsWhatTheValuesComeTo) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  for (const std::size_t nodes : {1UL, 5UL, 960UL, 2000UL, 100003UL}) {
    SCOPED_TRACE(nodes);
    std::vector<double> values(nodes);
    for (double& v : values)
      v = value(random);
    for (std::size_t j = 0; j < nodes; j += 7)
      values[j] = j % 3 == 0 ? kNaN : (j % 3 == 1 ? kInf : -kInf);
    if (nodes > 2000)
      std::fill(values.begin() + 500, values.begin() + 1200, kNaN);  // whole columns
    const solver::Selection takes{.x1 = -5e5, .xn = 5e5};
    std::uint64_t listed = 0, non_finite = 0;
    for (const double v : values) {
      listed += takes(v) ? 1U : 0U;
      non_finite += std::isfinite(v) ? 0U : 1U;
    }
    const std::vector<plot::Column> expected = by_node(values, 3, plot::Grid::of(3, nodes).columns);

    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{4096}, nodes}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      std::vector<std::size_t> starts;
      for (std::size_t j = 0; j < nodes; j += piece)
        starts.push_back(j);
      std::shuffle(starts.begin(), starts.end(), random);

      plot::Envelope whole(3, nodes), windowed(3, nodes);
      whole.begin(takes);
      windowed.begin(takes);
      for (const std::size_t j : starts) {
        const std::size_t size = std::min(piece, nodes - j);
        whole.add(std::span(values).subspan(j, size), 3 + j);
        // Through a window of three columns at a time, as a thread of a solve does.
        std::span<const double> rest = std::span(values).subspan(j, size);
        std::size_t node = 3 + j;
        while (!rest.empty()) {
          std::array<plot::Column, 3> window{};
          plot::Tally tally;
          const std::size_t column = windowed.grid().column(node);
          const std::size_t done =
              plot::summarise(windowed.grid(), rest, node, takes, window, tally);
          ASSERT_GT(done, 0U);
          const std::size_t used = windowed.grid().column(node + done - 1) - column + 1;
          ASSERT_LE(used, window.size());
          windowed.merge(column, std::span(window).first(used), tally);
          rest = rest.subspan(done);
          node += done;
        }
      }
      for (const plot::Envelope* e : {&whole, &windowed}) {
        expect_columns(e->columns(), expected);
        EXPECT_EQ(e->tally().listed, listed);
        EXPECT_EQ(e->tally().non_finite, non_finite);
      }
    }
  }
}

pipeline::Settings layout(int workers, std::size_t segment, std::size_t chunk) {
  pipeline::Settings s;
  s.workers = workers;
  s.segment = segment;
  s.chunk = chunk;
  s.threshold = 0;
  s.plot = true;
  return s;
}

// A solve's envelope, on one thread or on threads, in every form of the
// listing: what the plain sweep's values come to, node by node, with the
// count its listing lists.
TEST(Envelope, OfASolveIsWhatItsValuesComeTo) {
  const char* const inputs[] = {
      "6 0 6 0 1 0 0 0 1 1 1",
      "3 0 6 0 1 0 0 0 1 1 1",
      "1000 -1e9 1e9 1 1 0 0.1 0 0 0 1",
      "30000 -1.5 2.5 0.75 -3 -1 0.125 0.5 -7 0.999 1e6",
      "200000 -1e9 1e9 1 1 0 0.1 0 0 1 1e-6",
      "80 0 1 0 1 0 0 2 2 0 1",  // infinities and NaNs: none drawn
  };
  const pipeline::Listing listings[] = {{}, {.all = true}, {.table = true}, {.digits = 17}};
  pipeline::Settings alone;
  alone.workers = 0;
  alone.plot = true;
  const pipeline::Settings layouts[] = {alone, layout(3, 7, 3), layout(8, 499, 7),
                                        layout(2, 1000, 4096), layout(-1, 16384, 4096)};
  for (const char* input : inputs) {
    const solver::Problem p = testing::problem_of(input);
    const testing::ReferenceTables t = testing::reference_solve(p);
    const auto N = static_cast<std::size_t>(p.N);
    const std::vector<double> values(t.Y.begin() + 3,
                                     t.Y.begin() + static_cast<long>(std::max<std::size_t>(N, 3)));
    for (const pipeline::Listing& l : listings) {
      const solver::Selection takes{.x1 = p.x1, .xn = p.xn, .all = l.all};
      std::uint64_t listed = 0;
      for (const double v : values)
        listed += takes(v) ? 1U : 0U;
      for (pipeline::Settings s : layouts) {
        SCOPED_TRACE(std::string(input) + ", all " + std::to_string(l.all) + ", table " +
                     std::to_string(l.table) + ", workers " + std::to_string(s.workers) +
                     ", segment " + std::to_string(s.segment));
        s.listing = l;
        std::optional<pipeline::Pipeline> prepared = pipeline::Pipeline::prepare(p.N, s);
        ASSERT_TRUE(prepared);
        testing::Recorder sink;
        io::Writer out(sink, io::Writer::Buffer::listing);
        pipeline::Progress progress(nullptr, {});
        ASSERT_TRUE(prepared->solve(p, out, progress));
        const plot::Envelope* e = prepared->envelope();
        ASSERT_NE(e, nullptr);
        expect_columns(e->columns(), by_node(values, 3, e->grid().columns));
        EXPECT_EQ(e->tally().listed, listed);
        EXPECT_EQ(e->tally().non_finite,
                  static_cast<std::uint64_t>(std::count_if(
                      values.begin(), values.end(), [](double v) { return !std::isfinite(v); })));
      }
    }
  }
}

}  // namespace
}  // namespace sweep
