#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "solver/problem.hpp"

namespace sweep::solver {

// The sweep in bounded memory. The difference equation
//   Y[i+2] + MX[i] Y[i+1] + NX[i] Y[i] = FX[i] h^2,  i = 0 .. N-2,  h = (Y[N] - Y[0]) / N,
// is eliminated forward into Y[i] = CX[i-1] (DX[i-1] - Y[i+1]) and substituted
// back from the right end. Every value at node j (the series PX[j], QX[j], FX[j],
// the coefficients MX[j], NX[j] and the sweep coefficients CX[j], DX[j]) follows
// from the values at node j-1 alone, so no table of N entries is kept: the
// forward pass leaves, every B nodes, the values at the first node of a segment
// (a checkpoint), and the back pass recomputes each segment's CX and DX from its
// checkpoint, right to left, just before it substitutes over it. Recomputing
// runs the same operations in the same grouping and order, so each value has the
// same bits as in one pass over whole tables.
//
// A segment k holds the nodes k B .. min((k + 1) B, N) - 1.

// The scalars of a run, fixed once Y is seeded.
struct Sweep {
  std::size_t N;  // number of steps, >= 1
  double n;       // N as a double: the divisor of every formula
  double length;  // Y[N] - Y[0], after the seed (for N = 1 the seed is Y[N])
  double h;       // length / n
  double g;       // a2 - h a1, the boundary denominator
  double A;       // the left boundary value
  double right;   // Y[N], where the back substitution starts
  double a2;
  double k1, c1, k2, c2, k3, c3;
};

// What a node carries to the next: PX[j], QX[j], FX[j], CX[j], DX[j]. T is a
// double, or a register of lanes that holds a node of its own in each lane.
template <class T>
struct NodeOf {
  T px, qx, fx, cx, dx;
};
using Node = NodeOf<double>;

// Seeds Y and forms A and h:
//   Y[0] = x1, Y[N] = xn, Y[1] = Y[0] + ((Y[N] - Y[0]) k3) / N,
//   A = (Y[0] a1) + ((N a2) (Y[1] - Y[0])) / (Y[N] - Y[0]).
// For N = 1, Y[1] is Y[N]: the seed replaces the right end, and h and the back
// substitution read the new value. On entry p.N >= 1. Nothing is guarded.
Sweep begin(const Problem& p);

// The arithmetic of a node, written once for a double and for a register of
// lanes, so that every path gives the same bits: s is the Sweep, or for lanes
// its scalars k1, c1, k2, c2, k3, c3, length, n and h, each in every lane.

// The difference equation's coefficients at a node, from its PX and QX:
//   MX = (PX length) / N,  NX = (1 - PX h) + (QX h) h.
template <class T>
struct Coefficients {
  T mx, nx;
};
template <class S, class T>
inline Coefficients<T> coefficients(const S& s, const T& px, const T& qx) {
  return {(px * s.length) / s.n, (1 - px * s.h) + (qx * s.h) * s.h};
}

// Node 0: PX[0] = c1, QX[0] = c2, FX[0] = c3, MX[0] and NX[0] as coefficients
// gives them, and the left end of the sweep
//   CX[0] = g / (MX[0] g + NX[0] a2),  DX[0] = ((NX[0] A) h) / g + (h c3) h.
Node first_node(const Sweep& s);

// Node j + 1 from node j:
//   PX = PX k1 + c1, QX = QX k2 + c2, FX = FX k3 + c3, MX and NX from them,
//   CX = 1 / (MX - NX CX[j]),  DX = (FX h) h - (NX CX[j]) DX[j].
template <class S, class T>
inline NodeOf<T> next_node(const S& s, const NodeOf<T>& at) {
  NodeOf<T> to;
  to.px = at.px * s.k1 + s.c1;
  to.qx = at.qx * s.k2 + s.c2;
  to.fx = at.fx * s.k3 + s.c3;
  const auto [mx, nx] = coefficients(s, to.px, to.qx);
  to.cx = 1 / (mx - nx * at.cx);
  to.dx = (to.fx * s.h) * s.h - (nx * at.cx) * at.dx;
  return to;
}

// Number of segments of B >= 1 nodes for N >= 1 steps: ceil(N / B).
constexpr std::size_t segment_count(std::size_t N, std::size_t B) {
  return N / B + (N % B != 0 ? 1 : 0);
}

// Nodes in segment k: B, or what is left at the right end.
constexpr std::size_t segment_size(std::size_t N, std::size_t B, std::size_t k) {
  const std::size_t first = k * B;
  return N - first < B ? N - first : B;
}

// The buffers of segments' sweep coefficients, one block of `count` slots of
// `size` nodes each: a slot holds a segment's CX in its first `size` doubles
// and its DX in the `size` after them, so that what one segment needs lies
// together. Every pass on every thread has its buffers in this layout.
struct SegmentSlots {
  double* data = nullptr;
  std::size_t size = 0;   // nodes a slot has room for
  std::size_t count = 0;  // slots

  // Doubles that count slots of size nodes take.
  static constexpr std::size_t doubles(std::size_t size, std::size_t count) {
    return 2 * size * count;
  }
  std::span<double> cx(std::size_t slot) const { return {data + 2 * size * slot, size}; }
  std::span<double> dx(std::size_t slot) const { return {data + 2 * size * slot + size, size}; }
  // Both, as the buffer of forward_pass or recompute_segments gives them.
  std::pair<std::span<double>, std::span<double>> operator()(std::size_t slot) const {
    return {cx(slot), dx(slot)};
  }
};

// One segment forward from its first node: on entry `first` holds node f's
// values and cx, dx have room for the segment's nodes f .. f + cx.size() - 1.
// On exit cx[t] = CX[f + t], dx[t] = DX[f + t]. Returns the last node's values.
inline Node sweep_segment(const Sweep& s, const Node& first, std::span<double> cx,
                          std::span<double> dx) {
  assert(!cx.empty() && dx.size() == cx.size());
  Node at = first;
  cx[0] = at.cx;
  dx[0] = at.dx;
  for (std::size_t t = 1; t < cx.size(); ++t) {
    at = next_node(s, at);
    cx[t] = at.cx;
    dx[t] = at.dx;
  }
  return at;
}

// The most segments sweep_segments takes at once.
inline constexpr std::size_t kSideBySide = 4;

// Up to kSideBySide segments forward at once, each as sweep_segment gives it:
// segment i from first[i] into cx[i] and dx[i] (of one size, 1 or more; the
// sizes of the segments may differ). The chains are independent, so they run in
// the two lanes of SSE2's registers, two registers side by side, and four take
// little more time than one (README has the figures). Each
// value has the bits sweep_segment gives it: each lane runs next_node, the same
// operations on the same operands, correctly rounded alike.
void sweep_segments(const Sweep& s, std::span<const Node> first,
                    std::span<const std::span<double>> cx, std::span<const std::span<double>> dx);

// Segments k, k - 1, ..., k - count + 1 recomputed from their checkpoints,
// side by side (sweep_segments), 1 <= count <= min(kSideBySide, k + 1):
// buffer(j) gives the cx, dx spans (segment_size entries or more) that segment
// j is written to.
template <class Buffer>
void recompute_segments(const Sweep& s, std::size_t B, std::span<const Node> checkpoints,
                        // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): top, then how many
                        std::size_t k, std::size_t count, Buffer&& buffer) {
  assert(count >= 1 && count <= kSideBySide && count <= k + 1);
  std::array<Node, kSideBySide> firsts{};
  std::array<std::span<double>, kSideBySide> cxs, dxs;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = segment_size(s.N, B, k - i);
    const auto [cx, dx] = buffer(k - i);
    firsts[i] = checkpoints[k - i];
    cxs[i] = cx.first(size);
    dxs[i] = dx.first(size);
  }
  sweep_segments(s, std::span(firsts).first(count), std::span(cxs).first(count),
                 std::span(dxs).first(count));
}

// The forward pass: on entry checkpoints has room for segment_count(N, B)
// nodes, and buffer(k) gives the cx, dx spans (B entries or more) that segment k
// is written to. On exit checkpoints[k] holds the first node of segment k, and
// each segment's CX, DX went to its buffer, in ascending order of k; after(k) is
// called once segment k is written. A caller that keeps the last buffers does
// not have to recompute those segments.
template <class Buffer, class After>
void forward_pass(const Sweep& s, std::size_t B, std::span<Node> checkpoints, Buffer&& buffer,
                  After&& after) {
  const std::size_t K = segment_count(s.N, B);
  assert(B >= 1 && checkpoints.size() >= K);
  Node at = first_node(s);
  for (std::size_t k = 0; k < K; ++k) {
    if (k > 0) at = next_node(s, at);
    checkpoints[k] = at;
    const std::size_t size = segment_size(s.N, B, k);
    auto [cx, dx] = buffer(k);
    at = sweep_segment(s, at, cx.first(size), dx.first(size));
    after(k);
  }
}

// The nodes j of a segment that give some Y[j + 1]: those with 2 <= j <= N - 2,
// j from low up to last - 1 (none when low >= last).
struct Offered {
  std::size_t low, last;
};
constexpr Offered offered_nodes(std::size_t N, std::size_t first, std::size_t size) {
  const std::size_t last = first + size < N - 1 ? first + size : N - 1;
  const std::size_t low = first > 2 ? first : 2;
  return {low, last > low ? last : low};
}

// Back substitution over one segment: Y[i] = CX[i-1] (DX[i-1] - Y[i+1]) for
// every i = j + 1 with node j in the segment and 3 <= i <= N - 1, i descending.
// On entry cx, dx hold CX, DX of the segment whose first node is `first`, and
// next holds Y[i+1] for the segment's highest such i (Y[N] = s.right for the
// last segment). Each Y[i] goes to offer(double) before the next one is
// computed. Returns the last Y[i] computed, or next when there was none.
template <class Offer>
double back_substitute_segment(const Sweep& s, std::size_t first, std::span<const double> cx,
                               std::span<const double> dx, double next, Offer&& offer) {
  assert(dx.size() == cx.size());
  const Offered o = offered_nodes(s.N, first, cx.size());
  for (std::size_t j = o.last; j-- > o.low;) {
    next = cx[j - first] * (dx[j - first] - next);
    offer(next);
  }
  return next;
}

// The same, with each Y[i] stored over dx[i - 1 - first], the DX it was the
// last to need, instead of offered: the segment's values are then there, for
// j = o.last - 1 down to o.low, as offered_nodes gives o. (Out of line: inlined
// into a large caller, the compiler may keep Y[i+1] in memory, which adds a
// store and a load to every step of the chain.)
double back_substitute_in_place(const Sweep& s, std::size_t first, std::span<const double> cx,
                                std::span<double> dx, double next);

// Whether segment k gives any Y: it holds a node j with 2 <= j <= N - 2.
constexpr bool segment_offers(std::size_t N, std::size_t B, std::size_t k) {
  const std::size_t first = k * B;
  return N >= 4 && first + 2 <= N && first + segment_size(N, B, k) > 2;
}

// A whole solve on one thread: the forward pass, then from the right end each
// segment recomputed from its checkpoint (but the last, which the forward pass
// leaves in slot 0) and substituted back over. On entry p.N >= 1, checkpoints
// has room for segment_count(N, B) nodes and slots has count >= 1 slots of
// min(B, N) nodes or more: then the segments are recomputed up to min(count,
// kSideBySide) at a time, side by side, the highest into slot 0. Offers Y[N-1]
// down to Y[3] to offer(double), each as soon as it is computed. After each
// segment of either pass, step(done, 2 N) says how many of the 2 N node steps
// of the two passes are done; when it returns false the solve stops.
template <class Offer, class Step>
void solve(const Problem& p, std::size_t B, std::span<Node> checkpoints, SegmentSlots slots,
           Offer&& offer, Step&& step) {
  const Sweep s = begin(p);
  const std::size_t K = segment_count(s.N, B);
  const std::size_t at_once = std::min(slots.count, kSideBySide);
  assert(at_once >= 1 && slots.size >= std::min(B, s.N));
  const std::uint64_t total = 2 * std::uint64_t{s.N};
  bool going = true;
  forward_pass(
      s, B, checkpoints, [&](std::size_t) { return slots(0); },
      [&](std::size_t k) {
        if (going) going = step(std::uint64_t{k * B + segment_size(s.N, B, k)}, total);
      });
  double next = s.right;
  // Segment k is in slot `slot` (the forward pass left the last in slot 0).
  const auto substitute = [&](std::size_t k, std::size_t slot) {
    const std::size_t size = segment_size(s.N, B, k);
    next = back_substitute_segment(s, k * B, slots.cx(slot).first(size), slots.dx(slot).first(size),
                                   next, offer);
    going = step(total - k * B, total);
  };
  for (std::size_t k = K; going && k-- > 0;) {
    if (!segment_offers(s.N, B, k)) continue;
    if (k + 1 == K) {
      substitute(k, 0);
      continue;
    }
    // Segments k, k - 1, ... that give values, as many as there are slots.
    std::size_t count = 1;
    while (count < at_once && count <= k && segment_offers(s.N, B, k - count))
      ++count;
    recompute_segments(s, B, checkpoints, k, count, [&](std::size_t j) { return slots(k - j); });
    for (std::size_t slot = 0; going && slot < count; ++slot)
      substitute(k - slot, slot);
    k -= count - 1;
  }
}

template <class Offer>
void solve(const Problem& p, std::size_t B, std::span<Node> checkpoints, SegmentSlots slots,
           Offer&& offer) {
  solve(p, B, checkpoints, slots, offer, [](std::uint64_t, std::uint64_t) { return true; });
}

}  // namespace sweep::solver
