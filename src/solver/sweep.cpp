#include "solver/sweep.hpp"

namespace sweep::solver {

void forward_sweep(const Problem& p, double A, NodeTables& t) {
  assert(p.N >= 1 && t.Y.size() == static_cast<std::size_t>(p.N) + 1);
  const auto N = static_cast<std::size_t>(p.N);
  const auto [FX, CX, DX, MX, NX, Y] = std::tuple{t.FX, t.CX, t.DX, t.MX, t.NX, t.Y};
  const double n = p.N;
  const double h = (Y[N] - Y[0]) / n;
  const double g = p.a2 - h * p.a1;

  // c3 stands for FX[0] here.
  CX[0] = g / (MX[0] * g + NX[0] * p.a2);
  DX[0] = ((NX[0] * A) * h) / g + (h * p.c3) * h;
  // CX[i-1] and DX[i-1] are carried rather than read back from the tables,
  // which would lengthen each step of the chain.
  double c = CX[0], d = DX[0];
  for (std::size_t i = 1; i < N; ++i) {
    const double cx = 1 / (MX[i] - NX[i] * c);
    const double dx = (FX[i] * h) * h - (NX[i] * c) * d;
    CX[i] = c = cx;
    DX[i] = d = dx;
  }
}

}  // namespace sweep::solver
