#pragma once

// The arithmetic of the sweep in its plain form: eight whole tables, one loop a
// phase, each value formed as the method defines it. The program's solver keeps
// no table of N entries; the tests hold it to this, bit for bit.

#include <cstddef>
#include <vector>

#include "solver/problem.hpp"

namespace sweep::testing {

struct ReferenceTables {
  // PX, QX, FX, CX, DX, MX and NX of N entries, Y of N + 1 (nodes 0 to N).
  explicit ReferenceTables(std::size_t N)
      : PX(N), QX(N), FX(N), CX(N), DX(N), MX(N), NX(N), Y(N + 1) {}
  std::vector<double> PX, QX, FX, CX, DX, MX, NX, Y;
  double A = 0;
  std::vector<double> offered;  // Y[N-1] down to Y[3], in the order computed
};

// Seeds Y, forms A and fills PX, QX, FX, MX, NX; runs the forward sweep into CX,
// DX; substitutes back from Y[N], recording each Y[i] offered. p.N >= 1.
inline ReferenceTables reference_solve(const solver::Problem& p) {
  const auto N = static_cast<std::size_t>(p.N);
  const double n = p.N;
  ReferenceTables t(N);
  std::vector<double>& Y = t.Y;

  Y[0] = p.x1;
  Y[N] = p.xn;
  Y[1] = Y[0] + ((Y[N] - Y[0]) * p.k3) / n;  // for N = 1 this is Y[N]
  t.A = (Y[0] * p.a1) + ((n * p.a2) * (Y[1] - Y[0])) / (Y[N] - Y[0]);

  t.PX[0] = p.c1;
  t.QX[0] = p.c2;
  t.FX[0] = p.c3;
  for (std::size_t i = 1; i < N; ++i) {
    t.PX[i] = t.PX[i - 1] * p.k1 + p.c1;
    t.QX[i] = t.QX[i - 1] * p.k2 + p.c2;
    t.FX[i] = t.FX[i - 1] * p.k3 + p.c3;
  }
  for (std::size_t i = 0; i < N; ++i) {
    t.MX[i] = (t.PX[i] * (Y[N] - Y[0])) / n;
    const double h = (Y[N] - Y[0]) / n;
    t.NX[i] = (1 - t.PX[i] * h) + (t.QX[i] * h) * h;
  }

  const double h = (Y[N] - Y[0]) / n;
  const double g = p.a2 - h * p.a1;
  t.CX[0] = g / (t.MX[0] * g + t.NX[0] * p.a2);
  t.DX[0] = ((t.NX[0] * t.A) * h) / g + (h * p.c3) * h;
  for (std::size_t i = 1; i < N; ++i) {
    t.CX[i] = 1 / (t.MX[i] - t.NX[i] * t.CX[i - 1]);
    t.DX[i] = (t.FX[i] * h) * h - (t.NX[i] * t.CX[i - 1]) * t.DX[i - 1];
  }

  for (std::size_t i = N - 1; i > 2; --i) {
    Y[i] = t.CX[i - 1] * (t.DX[i - 1] - Y[i + 1]);
    t.offered.push_back(Y[i]);
  }
  return t;
}

}  // namespace sweep::testing
