#include "solver/sweep.hpp"

#include <algorithm>
#include <array>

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
  const auto [mx, nx] = coefficients(s, at.px, at.qx);
  // c3 stands for FX[0] here.
  at.cx = s.g / (mx * s.g + nx * s.a2);
  at.dx = ((nx * s.A) * s.h) / s.g + (s.h * s.c3) * s.h;
  return at;
}

namespace {

// Two doubles, a lane each: an SSE2 register, which the i686 build uses too
// (-msse2 -mfpmath=sse). g++ and clang give each operator on it the IEEE
// operation of each lane, a scalar operand taken as the same in both lanes, and
// contract none of them (-ffp-contract=off).
using Lanes = double __attribute__((vector_size(16)));

Lanes both(double v) {
  return Lanes{v, v};
}

// The scalars next_node reads, the same in both lanes.
struct LaneScalars {
  Lanes k1, c1, k2, c2, k3, c3, length, n, h;
};

// 2 V segments side by side, lane by lane, for their first n nodes: segment i
// from at[i] into cx[i] and dx[i]; on exit at[i] is its node n - 1.
template <std::size_t V>
void sweep_lanes(const Sweep& s, std::span<Node, 2 * V> at, std::span<double* const, 2 * V> cx,
                 std::span<double* const, 2 * V> dx, std::size_t n) {
  NodeOf<Lanes> node[V];
  for (std::size_t v = 0; v < V; ++v) {
    const Node& a = at[2 * v];
    const Node& b = at[2 * v + 1];
    node[v] = {Lanes{a.px, b.px}, Lanes{a.qx, b.qx}, Lanes{a.fx, b.fx}, Lanes{a.cx, b.cx},
               Lanes{a.dx, b.dx}};
  }
  const LaneScalars lanes{both(s.k1), both(s.c1),     both(s.k2), both(s.c2), both(s.k3),
                          both(s.c3), both(s.length), both(s.n),  both(s.h)};
  for (std::size_t t = 1; t < n; ++t) {
    for (std::size_t v = 0; v < V; ++v) {
      node[v] = next_node(lanes, node[v]);
      for (std::size_t lane = 0; lane < 2; ++lane) {
        cx[2 * v + lane][t] = node[v].cx[lane];
        dx[2 * v + lane][t] = node[v].dx[lane];
      }
    }
  }
  for (std::size_t v = 0; v < V; ++v)
    for (std::size_t lane = 0; lane < 2; ++lane)
      at[2 * v + lane] = {node[v].px[lane], node[v].qx[lane], node[v].fx[lane], node[v].cx[lane],
                          node[v].dx[lane]};
}

}  // namespace

void sweep_segments(const Sweep& s, std::span<const Node> first,
                    std::span<const std::span<double>> cx, std::span<const std::span<double>> dx) {
  const std::size_t count = first.size();
  assert(count >= 1 && count <= kSideBySide && cx.size() == count && dx.size() == count);
  if (count == 1) {
    sweep_segment(s, first[0], cx[0], dx[0]);
    return;
  }
  // The lanes run as far as the shortest; the others go on alone from there.
  // Three take four lanes, the last segment in two of them.
  std::size_t common = cx[0].size();
  std::array<Node, kSideBySide> at{};
  std::array<double*, kSideBySide> c{}, d{};
  for (std::size_t i = 0; i < kSideBySide; ++i) {
    const std::size_t from = i < count ? i : count - 1;
    assert(!cx[from].empty() && dx[from].size() == cx[from].size());
    common = std::min(common, cx[from].size());
    at[i] = first[from];
    c[i] = cx[from].data();
    d[i] = dx[from].data();
    c[i][0] = at[i].cx;
    d[i][0] = at[i].dx;
  }
  if (count == 2) {
    sweep_lanes<1>(s, std::span(at).first<2>(), std::span(c).first<2>(), std::span(d).first<2>(),
                   common);
  } else {
    sweep_lanes<2>(s, std::span(at), std::span(c), std::span(d), common);
  }
  for (std::size_t i = 0; i < count; ++i)
    if (cx[i].size() > common)
      sweep_segment(s, at[i], cx[i].subspan(common - 1), dx[i].subspan(common - 1));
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
