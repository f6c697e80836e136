#pragma once

#include "solver/node_tables.hpp"
#include "solver/problem.hpp"

namespace sweep::solver {

// First phase: seeds Y, forms the left boundary value A and fills the series
// PX, QX, FX and the coefficient tables MX, NX of the difference equation
//   Y[i+2] + MX[i] Y[i+1] + NX[i] Y[i] = FX[i] h^2,  i = 0 .. N-2,  h = (Y[N] - Y[0]) / N.
//
// On entry p.N >= 1 and t holds tables for p.N steps.
// On exit Y[0] = x1, Y[N] = xn, Y[1] = x1 + ((xn - x1) k3) / N (for N = 1 this
// entry is Y[N]: the seed replaces the right end), and PX .. NX are filled.
// Returns A. Nothing is guarded: infinities and NaNs flow on.
double seed_and_series(const Problem& p, NodeTables& t);

}  // namespace sweep::solver
