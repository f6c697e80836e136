#pragma once

#include <cstdint>

namespace sweep::solver {

// The data of one boundary-value problem, in the order the dialogue reads it:
//   y'' + p(x) y' + q(x) y = f(x) on [x1, xn] with N steps,
//   left boundary relation a1 y + a2 y' = A,
//   p, q, f tabulated from the straight-line data (k1, c1), (k2, c2), (k3, c3).
struct Problem {
  std::int32_t N = 0;     // number of grid steps; the nodes are 0 to N
  double x1 = 0, xn = 0;  // ends of the segment: Y[0] and Y[N], bounds of the listing
  double a1 = 0, a2 = 0;  // coefficients of the left boundary relation
  double k1 = 0, c1 = 0;  // p series: PX[0] = c1, PX[i] = PX[i-1] k1 + c1
  double k2 = 0, c2 = 0;  // q series
  double k3 = 0, c3 = 0;  // f series; k3 also scales the seed Y[1], c3 enters DX[0]
};

}  // namespace sweep::solver
