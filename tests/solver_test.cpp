#include "solver/sweep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "reference_solver.hpp"

namespace sweep::solver {
namespace {

using testing::reference_solve;
using testing::ReferenceTables;
using Values = std::vector<double>;

// The tables of the plain form for the worked examples, exactly -------------

//                   N  x1 xn a1 a2 k1 c1 k2 c2 k3 c3
constexpr Problem kFirst{6, 0, 6, 0, 1, 0, 0, 0, 1, 1, 1};
constexpr Problem kSecond{5, 0, 5, 0, 1, 0, 0, 0, 0, 1, 2};

TEST(Reference, FirstWorkedExample) {
  const ReferenceTables t = reference_solve(kFirst);
  EXPECT_EQ(t.A, 1);
  EXPECT_EQ(t.PX, Values(6, 0));
  EXPECT_EQ(t.QX, Values(6, 1));
  EXPECT_EQ(t.FX, (Values{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(t.MX, Values(6, 0));
  EXPECT_EQ(t.NX, Values(6, 2));
  EXPECT_EQ(t.CX, (Values{0.5, -1, 0.5, -1, 0.5, -1}));
  EXPECT_EQ(t.DX, (Values{3, -1, 1, 3, 11, -5}));
  EXPECT_EQ(t.offered, (Values{2.5, -0.5, 0.75}));
  EXPECT_EQ(t.Y[0], 0);
  EXPECT_EQ(t.Y[1], 1);
  EXPECT_EQ(t.Y[6], 6);
}

TEST(Reference, SecondWorkedExample) {
  const ReferenceTables t = reference_solve(kSecond);
  EXPECT_EQ(t.FX, (Values{2, 4, 6, 8, 10}));
  EXPECT_EQ(t.NX, Values(5, 1));
  EXPECT_EQ(t.CX, (Values{1, -1, 1, -1, 1}));
  EXPECT_EQ(t.DX, (Values{3, 1, 7, 1, 11}));
  EXPECT_EQ(t.offered, (Values{4, 3}));
}

TEST(Reference, SeriesIgnoreTheAbscissa) {
  const ReferenceTables t = reference_solve({6, -3, 40, 0, 1, 2, 1, 1, 1.5, 0, 0});
  EXPECT_EQ(t.PX, (Values{1, 3, 7, 15, 31, 63}));
  EXPECT_EQ(t.QX, (Values{1.5, 3, 4.5, 6, 7.5, 9}));
  EXPECT_EQ(t.FX, Values(6, 0));
}

TEST(Reference, BoundaryValueIsTheLeftRelationOnTheSeed) {
  for (int N : {2, 3, 7, 100}) {
    const ReferenceTables t = reference_solve({N, 1.5, 4, 2, 3, 0, 0, 0, 1, 0.25, 1});
    EXPECT_NEAR(t.A, 2 * 1.5 + 3 * 0.25, 1e-12) << N;
  }
}

TEST(Reference, OneStepSeedReplacesTheRightEnd) {
  const ReferenceTables t = reference_solve({1, 2, 5, 1, 1, 0, 3, 0, 1, 0.5, 1});
  const double seed = 2 + ((5 - 2) * 0.5) / 1;  // 3.5 overwrites Y[1] = Y[N] = 5
  EXPECT_EQ(t.Y[1], seed);
  const double h = seed - 2;  // every later step reads the new right end
  EXPECT_EQ(t.MX[0], 3 * h);
  EXPECT_EQ(t.NX[0], (1 - 3 * h) + (1 * h) * h);
  EXPECT_TRUE(t.offered.empty());
}

TEST(Reference, EqualEndsGiveNaNs) {
  Problem p = kFirst;
  p.xn = p.x1;
  p.c1 = 0.5;
  const ReferenceTables t = reference_solve(p);
  EXPECT_TRUE(std::isnan(t.A));
  EXPECT_EQ(t.Y[1], p.x1);
  EXPECT_EQ(t.MX, Values(6, 0));
  EXPECT_EQ(t.NX, Values(6, 1));
  ASSERT_EQ(t.offered.size(), 3u);
  for (double y : t.offered)
    EXPECT_TRUE(std::isnan(y));
}

// The grouping of every formula is part of the result. Values chosen so that
// the regroupings one might be tempted by (PX h for MX, fused multiply-add in
// the series) give other bits; the test first proves that they do.
TEST(Reference, KeepsTheGroupingOfEachFormula) {
  const Problem p{3, 0.1, 1.0, 0.3, 0.7, 0.1, 0.2, 1.1, 0.3, 1.0 / 3, 0.2};
  const ReferenceTables t = reference_solve(p);
  const double length = 1.0 - 0.1;
  const double h = length / 3;

  const double px1 = 0.2 * 0.1 + 0.2;
  ASSERT_NE(px1, std::fma(0.2, 0.1, 0.2));
  EXPECT_EQ(t.PX[1], px1);

  ASSERT_NE((px1 * length) / 3, px1 * h);
  EXPECT_EQ(t.MX[1], (px1 * length) / 3);

  const double y1 = 0.1 + (length * (1.0 / 3)) / 3;
  EXPECT_EQ(t.Y[1], y1);
  EXPECT_EQ(t.A, (0.1 * 0.3) + ((3 * 0.7) * (y1 - 0.1)) / length);

  const double g = 0.7 - h * 0.3;
  EXPECT_EQ(t.CX[0], g / (t.MX[0] * g + t.NX[0] * 0.7));
  EXPECT_EQ(t.DX[0], ((t.NX[0] * t.A) * h) / g + (h * 0.2) * h);
  EXPECT_EQ(t.DX[1], (t.FX[1] * h) * h - (t.NX[1] * t.CX[0]) * t.DX[0]);
}

// The bounded solver against the plain form, bit for bit --------------------

bool same_bits(const Values& a, const Values& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::string shown(const Values& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size() && i < 8; ++i)
    s += std::to_string(v[i]) + " ";
  return s + (v.size() > 8 ? "... (" + std::to_string(v.size()) + ")" : "");
}

// buffers: room for one segment, or for two recomputed at a time.
Values solve_bounded(const Problem& p, std::size_t B, std::size_t buffers = 1) {
  const auto N = static_cast<std::size_t>(p.N);
  std::vector<Node> checkpoints(segment_count(N, B));
  Values room(SegmentSlots::doubles(std::min(B, N), buffers)), offered;
  solve(p, B, checkpoints, {room.data(), std::min(B, N), buffers},
        [&](double y) { offered.push_back(y); });
  return offered;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// N is set by the test. Among them values that overflow, underflow into
// subnormals, NaNs from the start and a zero boundary denominator.
//                            x1      xn      a1     a2    k1      c1      k2     c2      k3    c3
const Problem kProblems[] = {
    {0, 0, 6, 0, 1, 0, 0, 0, 1, 1, 1},
    {0, 0.1, 1.0, 0.3, 0.7, 0.1, 0.2, 1.1, 0.3, 1.0 / 3, 0.2},
    {0, -1e9, 1e9, 1, 1, 0, 0.1, 0, 0, 0, 1},
    {0, 3, 3, 0, 1, 0, 0.5, 0, 1, 1, 1},                 // x1 = xn: NaNs
    {0, -1e300, 1e300, 1, 0, 0, 0, 0, 0, 1e300, 1e300},  // infinities
    {0, 1e-300, 2e-300, 1e-10, 1e-5, 0.5, 1e-308, 0.9, 4.9e-324, 1.5, 1e-320},
    {0, 0, 1, 2, 3, 1.0001, 0.3, 0.999, 0.7, 1.01, -0.2},  // series that grow
    {0, 5, -5, 1, -1, 0.3, 1, 0.2, 2, 0.1, 3},             // xn below x1
    {0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1},                     // g = 0
    {0, 0, 1, 1, 1, kNaN, 0.5, 0, 1, 1, 1},                // a NaN slope
    {0, -2, 7, 1, 1, 0, kInf, 0, 1, 1, 1},                 // an infinite intercept
    {0, -1.5, 2.5, 0.75, -3, -1, 0.125, 0.5, -7, 0.999, 1e6},
};

// Segment sizes for N steps: single nodes, a segment edge at 3 (B = 3) and at 4
// (B = 2, 4), segments that end at N - 1 and N - 2 (B = N - 1, N - 2,
// (N - 2) / 2), one segment (B = N, N + 1) and ordinary sizes.
std::vector<std::size_t> segment_sizes(std::size_t N) {
  std::vector<std::size_t> sizes{1, 2, 3, 4, 5, 7, 64, N, N + 1};
  for (std::size_t b : {N - 1, N - 2, (N - 2) / 2, N - 3})
    if (b >= 1 && b < N) sizes.push_back(b);
  return sizes;
}

TEST(BoundedSolver, OffersTheBitsOfThePlainForm) {
  const int steps[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 64, 65, 66, 100, 1000, 4097};
  for (const Problem& base : kProblems) {
    for (int N : steps) {
      Problem p = base;
      p.N = N;
      const Values expected = reference_solve(p).offered;
      ASSERT_EQ(expected.size(), N > 3 ? static_cast<std::size_t>(N - 3) : 0u);
      for (std::size_t B : segment_sizes(static_cast<std::size_t>(N))) {
        for (const std::size_t buffers : {1u, 2u, 3u, 4u, 5u}) {
          const Values got = solve_bounded(p, B, buffers);
          ASSERT_TRUE(same_bits(got, expected))
              << "problem " << (&base - kProblems) << ", N = " << N << ", B = " << B << ", "
              << buffers << " buffers\n  bounded:   " << shown(got)
              << "\n  reference: " << shown(expected);
        }
      }
    }
  }
}

// The checkpoints are the plain form's values at the first node of each segment,
// and a segment recomputed from its checkpoint is the plain form's CX and DX.
TEST(BoundedSolver, CheckpointsAndRecomputedSegmentsAreThePlainFormsValues) {
  for (const Problem& base : kProblems) {
    Problem p = base;
    p.N = 1000;
    const ReferenceTables t = reference_solve(p);
    const Sweep s = begin(p);
    constexpr std::size_t B = 37;
    std::vector<Node> checkpoints(segment_count(1000, B));
    Values cx(B), dx(B);
    forward_pass(
        s, B, checkpoints,
        [&](std::size_t) {
          return std::pair{std::span(cx), std::span(dx)};
        },
        [](std::size_t) {});
    for (std::size_t k = 0; k < checkpoints.size(); ++k) {
      const std::size_t first = k * B, size = segment_size(1000, B, k);
      const Node& c = checkpoints[k];
      const Values node{c.px, c.qx, c.fx, c.cx, c.dx};
      const Values plain{t.PX[first], t.QX[first], t.FX[first], t.CX[first], t.DX[first]};
      ASSERT_TRUE(same_bits(node, plain)) << "problem " << (&base - kProblems) << ", k = " << k;
      sweep_segment(s, c, std::span(cx).first(size), std::span(dx).first(size));
      ASSERT_TRUE(same_bits(Values(cx.begin(), cx.begin() + static_cast<std::ptrdiff_t>(size)),
                            Values(t.CX.begin() + static_cast<std::ptrdiff_t>(first),
                                   t.CX.begin() + static_cast<std::ptrdiff_t>(first + size))));
      ASSERT_TRUE(same_bits(Values(dx.begin(), dx.begin() + static_cast<std::ptrdiff_t>(size)),
                            Values(t.DX.begin() + static_cast<std::ptrdiff_t>(first),
                                   t.DX.begin() + static_cast<std::ptrdiff_t>(first + size))));
    }
  }
}

// Segments recomputed side by side, two to four of them, are each what it is
// alone, to the bit, also where their sizes differ (the shortest first, last
// or between, one of a single node) and where the values overflow or are NaNs
// of either sign.
TEST(BoundedSolver, SegmentsSideBySideAreEachWhatItIsAlone) {
  constexpr std::size_t N = 1000, B = 37;  // the last segment, 27, has one node
  for (const Problem& base : kProblems) {
    Problem p = base;
    p.N = static_cast<std::int32_t>(N);
    const Sweep s = begin(p);
    std::vector<Node> checkpoints(segment_count(N, B));
    Values scratch_cx(B), scratch_dx(B);
    forward_pass(
        s, B, checkpoints,
        [&](std::size_t) {
          return std::pair{std::span(scratch_cx), std::span(scratch_dx)};
        },
        [](std::size_t) {});
    // Segments k, in order; sizes cut from their own where given.
    const struct {
      std::vector<std::size_t> k, sizes;
    } cases[] = {
        {{3}, {}},
        {{5, 4}, {}},
        {{27, 26}, {}},
        {{26, 27}, {}},
        {{9, 8, 7}, {}},
        {{27, 3, 26}, {}},
        {{12, 11, 10, 9}, {}},
        {{0, 1, 2, 3}, {37, 37, 20, 37}},
        {{4, 5, 6, 27}, {}},
        {{7, 8, 9, 10}, {1, 37, 37, 2}},
        {{13, 13, 14, 15}, {}},
    };
    for (const auto& c : cases) {
      const std::size_t count = c.k.size();
      std::vector<Values> cx(count), dx(count);
      std::vector<std::span<double>> cxs, dxs;
      std::vector<Node> firsts;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = c.sizes.empty() ? segment_size(N, B, c.k[i]) : c.sizes[i];
        cx[i].assign(size, -1);
        dx[i].assign(size, -1);
        cxs.emplace_back(cx[i]);
        dxs.emplace_back(dx[i]);
        firsts.push_back(checkpoints[c.k[i]]);
      }
      sweep_segments(s, firsts, cxs, dxs);
      for (std::size_t i = 0; i < count; ++i) {
        Values alone_cx(cx[i].size()), alone_dx(dx[i].size());
        sweep_segment(s, firsts[i], alone_cx, alone_dx);
        ASSERT_TRUE(same_bits(cx[i], alone_cx) && same_bits(dx[i], alone_dx))
            << "problem " << (&base - kProblems) << ", " << count << " side by side, the " << i
            << "-th, segment " << c.k[i];
      }
    }
  }
}

// The back substitution that leaves each Y over the DX it was the last to need,
// segment by segment from the right, gives the plain form's values too.
TEST(BoundedSolver, InPlaceBackSubstitutionLeavesThePlainFormsValues) {
  for (const Problem& base : kProblems) {
    for (int N : {4, 5, 6, 100, 1000}) {
      Problem p = base;
      p.N = N;
      const Values expected = reference_solve(p).offered;
      const auto steps = static_cast<std::size_t>(N);
      for (std::size_t B : segment_sizes(steps)) {
        B = std::min(B, steps);
        const Sweep s = begin(p);
        std::vector<Node> checkpoints(segment_count(steps, B));
        Values cx(B), dx(B), got;
        forward_pass(
            s, B, checkpoints,
            [&](std::size_t) {
              return std::pair{std::span(cx), std::span(dx)};
            },
            [](std::size_t) {});
        double next = s.right;
        for (std::size_t k = checkpoints.size(); k-- > 0;) {
          const std::size_t first = k * B, size = segment_size(steps, B, k);
          const std::span<double> c = std::span(cx).first(size), d = std::span(dx).first(size);
          sweep_segment(s, checkpoints[k], c, d);
          next = back_substitute_in_place(s, first, c, d, next);
          const Offered o = offered_nodes(steps, first, size);
          for (std::size_t j = o.last; j-- > o.low;)
            got.push_back(d[j - first]);
        }
        ASSERT_TRUE(same_bits(got, expected))
            << "problem " << (&base - kProblems) << ", N = " << N << ", B = " << B;
      }
    }
  }
}

TEST(BoundedSolver, WorkedExampleOnSegmentsOfTwo) {
  EXPECT_EQ(solve_bounded(kFirst, 2), (Values{2.5, -0.5, 0.75}));
  EXPECT_EQ(solve_bounded(kSecond, 2), (Values{4, 3}));
}

TEST(BoundedSolver, OneStepStartsTheBackSubstitutionAtTheSeed) {
  const Sweep s = begin({1, 2, 5, 1, 1, 0, 3, 0, 1, 0.5, 1});
  EXPECT_EQ(s.right, 3.5);
  EXPECT_EQ(s.h, 1.5);
  EXPECT_EQ(s.length, 1.5);
}

TEST(BoundedSolver, SegmentCountsAndSizes) {
  EXPECT_EQ(segment_count(1, 1), 1u);
  EXPECT_EQ(segment_count(10, 3), 4u);
  EXPECT_EQ(segment_size(10, 3, 3), 1u);
  EXPECT_EQ(segment_size(10, 3, 2), 3u);
  EXPECT_EQ(segment_count(2147483647, 16384), 131072u);
  // Segments that give no Y: for N = 10 only nodes 2 .. 8 do.
  EXPECT_FALSE(segment_offers(10, 2, 0));  // nodes 0, 1
  EXPECT_TRUE(segment_offers(10, 2, 1));   // nodes 2, 3
  EXPECT_TRUE(segment_offers(10, 2, 4));   // nodes 8, 9
  EXPECT_FALSE(segment_offers(10, 9, 1));  // node 9
  EXPECT_FALSE(segment_offers(3, 1, 2));
}

}  // namespace
}  // namespace sweep::solver
