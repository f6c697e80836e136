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

  // Each value is the previous one times the slope plus the intercept; the
  // abscissa of the node does not enter.
  PX[0] = p.c1;
  QX[0] = p.c2;
  FX[0] = p.c3;
  for (std::size_t i = 1; i < N; ++i) {
    PX[i] = PX[i - 1] * p.k1 + p.c1;
    QX[i] = QX[i - 1] * p.k2 + p.c2;
    FX[i] = FX[i - 1] * p.k3 + p.c3;
  }

  // Y[0] and Y[N] are final from here on, so the segment length and h are too.
  const double length = Y[N] - Y[0];
  const double h = length / n;
  for (std::size_t i = 0; i < N; ++i) {
    MX[i] = (PX[i] * length) / n;
    NX[i] = (1 - PX[i] * h) + (QX[i] * h) * h;
  }
  return A;
}

}  // namespace sweep::solver
