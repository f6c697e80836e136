#include "solver/series.hpp"

#include <cassert>
#include <cstddef>
#include <tuple>

namespace sweep::solver {

double seed_and_series(const Problem& p, NodeTables& t) {
  assert(p.N >= 1 && t.Y.size() == static_cast<std::size_t>(p.N) + 1);
  const auto N = static_cast<std::size_t>(p.N);
  const double n = p.N;
  const auto [PX, QX, FX, MX, NX, Y] = std::tuple{t.PX, t.QX, t.FX, t.MX, t.NX, t.Y};

  Y[0] = p.x1;
  Y[N] = p.xn;
  Y[1] = Y[0] + ((Y[N] - Y[0]) * p.k3) / n;

  // a1 Y[0] + a2 (Y[1] - Y[0]) / h, grouped as the quotient by the segment length.
  const double A = (Y[0] * p.a1) + ((n * p.a2) * (Y[1] - Y[0])) / (Y[N] - Y[0]);

  // Y[0] and Y[N] are final from here on, so the segment length and h are too.
  const double length = Y[N] - Y[0];
  const double h = length / n;

  // Each series value is the previous one times the slope plus the intercept;
  // the abscissa of the node does not enter. The previous values are carried
  // rather than read back from the tables, which would lengthen each step, and
  // MX[i], NX[i] are formed in the same pass, while PX[i] and QX[i] are at hand.
  const auto [k1, c1, k2, c2, k3, c3] = std::tuple{p.k1, p.c1, p.k2, p.c2, p.k3, p.c3};
  double px = c1, qx = c2, fx = c3;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) {
      px = px * k1 + c1;
      qx = qx * k2 + c2;
      fx = fx * k3 + c3;
    }
    PX[i] = px;
    QX[i] = qx;
    FX[i] = fx;
    MX[i] = (px * length) / n;
    NX[i] = (1 - px * h) + (qx * h) * h;
  }
  return A;
}

}  // namespace sweep::solver
