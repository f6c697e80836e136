#include "solver/sweep.hpp"

namespace sweep::solver {

Sweep begin(const Problem& p) {
  assert(p.N >= 1);
  Sweep s{};
  s.N = static_cast<std::size_t>(p.N);
  s.n = p.N;
  const double y0 = p.x1;
  double yN = p.xn;
  const double y1 = y0 + ((yN - y0) * p.k3) / s.n;
  if (s.N == 1) yN = y1;  // Y[1] is Y[N]
  s.A = (y0 * p.a1) + ((s.n * p.a2) * (y1 - y0)) / (yN - y0);
  // Y[0] and Y[N] are final from here on, so the segment length and h are too.
  s.length = yN - y0;
  s.h = s.length / s.n;
  s.g = p.a2 - s.h * p.a1;
  s.right = yN;
  s.a2 = p.a2;
  s.k1 = p.k1;
  s.c1 = p.c1;
  s.k2 = p.k2;
  s.c2 = p.c2;
  s.k3 = p.k3;
  s.c3 = p.c3;
  return s;
}

Node first_node(const Sweep& s) {
  Node at{s.c1, s.c2, s.c3, 0, 0};
  const double mx = (at.px * s.length) / s.n;
  const double nx = (1 - at.px * s.h) + (at.qx * s.h) * s.h;
  // c3 stands for FX[0] here.
  at.cx = s.g / (mx * s.g + nx * s.a2);
  at.dx = ((nx * s.A) * s.h) / s.g + (s.h * s.c3) * s.h;
  return at;
}

double back_substitute_in_place(const Sweep& s, std::size_t first, std::span<const double> cx,
                                std::span<double> dx, double next) {
  assert(dx.size() == cx.size());
  const Offered o = offered_nodes(s.N, first, cx.size());
  for (std::size_t j = o.last; j-- > o.low;) {
    next = cx[j - first] * (dx[j - first] - next);
    dx[j - first] = next;
  }
  return next;
}

}  // namespace sweep::solver
