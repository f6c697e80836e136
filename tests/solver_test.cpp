#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "solver/node_tables.hpp"
#include "solver/series.hpp"
#include "solver/sweep.hpp"

namespace sweep::solver {
namespace {

using Values = std::vector<double>;

Values values(std::span<const double> s) {
  return {s.begin(), s.end()};
}

struct Solved {
  NodeTables t;
  double A;
  Values offered;
};

Solved solve(const Problem& p) {
  std::optional<NodeTables> t = NodeTables::allocate(p.N);
  // ASSERT_ cannot leave a function that returns a value: the exception ends
  // the test as failed instead of going on to use tables that are not there.
  if (!t) throw std::bad_alloc();
  const double A = seed_and_series(p, *t);
  forward_sweep(p, A, *t);
  Values offered;
  back_substitute(p, *t, [&](double y) { offered.push_back(y); });
  return {std::move(*t), A, offered};
}

//                   N  x1 xn a1 a2 k1 c1 k2 c2 k3 c3
constexpr Problem kFirst{6, 0, 6, 0, 1, 0, 0, 0, 1, 1, 1};
constexpr Problem kSecond{5, 0, 5, 0, 1, 0, 0, 0, 0, 1, 2};

TEST(Solver, FirstWorkedExample) {
  const Solved s = solve(kFirst);
  EXPECT_EQ(s.A, 1);
  EXPECT_EQ(values(s.t.PX), Values(6, 0));
  EXPECT_EQ(values(s.t.QX), Values(6, 1));
  EXPECT_EQ(values(s.t.FX), (Values{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(values(s.t.MX), Values(6, 0));
  EXPECT_EQ(values(s.t.NX), Values(6, 2));
  EXPECT_EQ(values(s.t.CX), (Values{0.5, -1, 0.5, -1, 0.5, -1}));
  EXPECT_EQ(values(s.t.DX), (Values{3, -1, 1, 3, 11, -5}));
  EXPECT_EQ(s.offered, (Values{2.5, -0.5, 0.75}));
  EXPECT_EQ(s.t.Y[0], 0);
  EXPECT_EQ(s.t.Y[1], 1);
  EXPECT_EQ(s.t.Y[6], 6);
}

TEST(Solver, SecondWorkedExample) {
  const Solved s = solve(kSecond);
  EXPECT_EQ(values(s.t.FX), (Values{2, 4, 6, 8, 10}));
  EXPECT_EQ(values(s.t.NX), Values(5, 1));
  EXPECT_EQ(values(s.t.CX), (Values{1, -1, 1, -1, 1}));
  EXPECT_EQ(values(s.t.DX), (Values{3, 1, 7, 1, 11}));
  EXPECT_EQ(s.offered, (Values{4, 3}));
}

TEST(Solver, SeriesIgnoreTheAbscissa) {
  Problem p{6, -3, 40, 0, 1, 2, 1, 1, 1.5, 0, 0};
  const Solved s = solve(p);
  EXPECT_EQ(values(s.t.PX), (Values{1, 3, 7, 15, 31, 63}));
  EXPECT_EQ(values(s.t.QX), (Values{1.5, 3, 4.5, 6, 7.5, 9}));
  EXPECT_EQ(values(s.t.FX), Values(6, 0));
}

TEST(Solver, BoundaryValueIsTheLeftRelationOnTheSeed) {
  for (int N : {2, 3, 7, 100}) {
    const Problem p{N, 1.5, 4, 2, 3, 0, 0, 0, 1, 0.25, 1};
    const Solved s = solve(p);
    EXPECT_NEAR(s.A, 2 * 1.5 + 3 * 0.25, 1e-12) << N;
  }
}

// Counts of values offered for small N: the back substitution stops above index 2.
TEST(Solver, OffersNodesNMinusOneDownToThree) {
  const std::size_t expected[] = {0, 0, 0, 0, 1, 2, 3};
  for (int N = 1; N <= 6; ++N) {
    Problem p = kFirst;
    p.N = N;
    EXPECT_EQ(solve(p).offered.size(), expected[N]) << N;
  }
}

TEST(Solver, FourStepsOfferOnlyY3) {
  Problem p = kFirst;
  p.N = 4;
  const Solved s = solve(p);
  ASSERT_EQ(s.offered.size(), 1u);
  EXPECT_EQ(s.offered[0], s.t.CX[2] * (s.t.DX[2] - p.xn));
  EXPECT_EQ(s.t.Y[3], s.offered[0]);
}

TEST(Solver, OneStepSeedReplacesTheRightEnd) {
  const Problem p{1, 2, 5, 1, 1, 0, 3, 0, 1, 0.5, 1};
  const Solved s = solve(p);
  const double seed = 2 + ((5 - 2) * 0.5) / 1;  // 3.5 overwrites Y[1] = Y[N] = 5
  EXPECT_EQ(s.t.Y[1], seed);
  const double h = seed - 2;  // every later step reads the new right end
  EXPECT_EQ(s.t.MX[0], 3 * h);
  EXPECT_EQ(s.t.NX[0], (1 - 3 * h) + (1 * h) * h);
  EXPECT_TRUE(s.offered.empty());
}

TEST(Solver, EqualEndsGiveNaNs) {
  Problem p = kFirst;
  p.xn = p.x1;
  p.c1 = 0.5;
  const Solved s = solve(p);
  EXPECT_TRUE(std::isnan(s.A));
  EXPECT_EQ(s.t.Y[1], p.x1);
  EXPECT_EQ(values(s.t.MX), Values(6, 0));
  EXPECT_EQ(values(s.t.NX), Values(6, 1));
  ASSERT_EQ(s.offered.size(), 3u);
  for (double y : s.offered)
    EXPECT_TRUE(std::isnan(y));
}

// The grouping of every formula is part of the result. Values chosen so that
// the regroupings one might be tempted by (PX h for MX, fused multiply-add in
// the series) give other bits; the test first proves that they do.
TEST(Solver, KeepsTheGroupingOfEachFormula) {
  const Problem p{3, 0.1, 1.0, 0.3, 0.7, 0.1, 0.2, 1.1, 0.3, 1.0 / 3, 0.2};
  const Solved s = solve(p);
  const double length = 1.0 - 0.1;
  const double h = length / 3;

  const double px1 = 0.2 * 0.1 + 0.2;
  ASSERT_NE(px1, std::fma(0.2, 0.1, 0.2));
  EXPECT_EQ(s.t.PX[1], px1);

  ASSERT_NE((px1 * length) / 3, px1 * h);
  EXPECT_EQ(s.t.MX[1], (px1 * length) / 3);

  const double y1 = 0.1 + (length * (1.0 / 3)) / 3;
  EXPECT_EQ(s.t.Y[1], y1);
  EXPECT_EQ(s.A, (0.1 * 0.3) + ((3 * 0.7) * (y1 - 0.1)) / length);

  const double g = 0.7 - h * 0.3;
  EXPECT_EQ(s.t.CX[0], g / (s.t.MX[0] * g + s.t.NX[0] * 0.7));
  EXPECT_EQ(s.t.DX[0], ((s.t.NX[0] * s.A) * h) / g + (h * 0.2) * h);
  EXPECT_EQ(s.t.DX[1], (s.t.FX[1] * h) * h - (s.t.NX[1] * s.t.CX[0]) * s.t.DX[0]);
}

TEST(NodeTables, SizesAndLimits) {
  EXPECT_EQ(NodeTables::bytes_for(6), 8u * (8 * 6 + 1));
  EXPECT_EQ(NodeTables::bytes_for(2147483647), 8u * (8 * 2147483647ull + 1));
  EXPECT_FALSE(NodeTables::allocate(0));
  EXPECT_FALSE(NodeTables::allocate(-1));
  const std::optional<NodeTables> t = NodeTables::allocate(3);
  ASSERT_TRUE(t);
  for (auto table : {t->PX, t->QX, t->FX, t->CX, t->DX, t->MX, t->NX})
    EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(t->Y.size(), 4u);
  EXPECT_EQ(t->Y.data() + 4 - t->PX.data(), 8 * 3 + 1);  // one block, no overlap
}

// Large tables are one block on a huge-page boundary (only address space is
// taken until the tables are written).
TEST(NodeTables, LargeTablesStartOnAHugePageBoundary) {
  const std::optional<NodeTables> t = NodeTables::allocate(1 << 16);  // 4 MiB
  ASSERT_TRUE(t);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t->PX.data()) % (std::uintptr_t{2} << 20), 0u);
  EXPECT_EQ(t->Y.data() + t->Y.size() - t->PX.data(), 8 * (1 << 16) + 1);
}

}  // namespace
}  // namespace sweep::solver
