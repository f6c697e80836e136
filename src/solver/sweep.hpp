#pragma once

#include <cassert>
#include <cstddef>
#include <tuple>

#include "solver/node_tables.hpp"
#include "solver/problem.hpp"

namespace sweep::solver {

// Forward sweep: eliminates the three-term relation into
//   Y[i] = CX[i-1] (DX[i-1] - Y[i+1]),
// with the left boundary relation a1 Y[0] + a2 (Y[1] - Y[0]) / h = A taken into
// the first equation through g = a2 - h a1.
//
// On entry t holds Y[0], Y[N], MX, NX and FX from seed_and_series for p, and A
// is the value it returned. On exit CX and DX are filled. Nothing is guarded.
void forward_sweep(const Problem& p, double A, NodeTables& t);

// Back substitution: Y[i] = CX[i-1] (DX[i-1] - Y[i+1]) for i = N-1 down to 3,
// starting from Y[N] = xn. Y[2] is not computed and Y[1] keeps its seed.
//
// On entry t holds CX and DX from forward_sweep. Each Y[i] is stored and handed
// to offer(double) before the next one is computed.
template <class Offer>
void back_substitute(const Problem& p, NodeTables& t, Offer&& offer) {
  assert(p.N >= 1 && t.Y.size() == static_cast<std::size_t>(p.N) + 1);
  const auto N = static_cast<std::size_t>(p.N);
  const auto [CX, DX, Y] = std::tuple{t.CX, t.DX, t.Y};
  double next = Y[N];  // Y[i+1], carried rather than read back
  for (std::size_t i = N - 1; i > 2; --i) {
    Y[i] = next = CX[i - 1] * (DX[i - 1] - next);
    offer(next);
  }
}

}  // namespace sweep::solver
