#include "plot/envelope.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace sweep::plot {

namespace {

bool finite(double v) {
  return std::abs(v) <= std::numeric_limits<double>::max();
}

// The values of one column's nodes, node + j for values[j], into c.
void summarise_column(std::span<const double> values, std::size_t node,
                      const solver::Selection& takes, Column& c, Tally& tally) {
  std::size_t lowest = 0;
  while (lowest < values.size() && !finite(values[lowest]))
    ++lowest;
  if (lowest == values.size()) {
    tally.non_finite += lowest;
    for (const double v : values)
      tally.listed += takes(v) ? 1U : 0U;
    return;
  }
  std::size_t highest = values.size() - 1;
  while (!finite(values[highest]))
    --highest;
  Column here{.low = values[lowest],
              .high = values[lowest],
              .first = values[lowest],
              .last = values[highest],
              .first_node = node + lowest,
              .last_node = node + highest};
  // Two values at a time in SSE2 lanes (which both targets have): the least
  // and the greatest, a NaN passed over (minpd and maxpd keep their second
  // operand then), the values not finite and those listed counted by their
  // comparisons' masks, each all ones, so subtracted. Where the column has an
  // infinity, which few have, the least and the greatest are taken again
  // without it.
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
  const __m128d x1 = _mm_set1_pd(takes.x1), xn = _mm_set1_pd(takes.xn);
  struct Extremes {
    __m128d low, high;
  };
  Extremes pair[2] = {{_mm_set1_pd(here.low), _mm_set1_pd(here.low)},
                      {_mm_set1_pd(here.low), _mm_set1_pd(here.low)}};
  __m128i not_finite = _mm_setzero_si128(), inside = _mm_setzero_si128();
  const auto take = [&](__m128d v, Extremes& e) {
    e.low = _mm_min_pd(v, e.low);
    e.high = _mm_max_pd(v, e.high);
    // Not at most the largest double: an infinity, or a NaN (unordered).
    not_finite = _mm_sub_epi64(not_finite,
                               _mm_castpd_si128(_mm_cmpnle_pd(_mm_and_pd(v, magnitude), largest)));
    inside = _mm_sub_epi64(inside,
                           _mm_castpd_si128(_mm_and_pd(_mm_cmplt_pd(v, xn), _mm_cmpgt_pd(v, x1))));
  };
  // Four values a turn into two pairs of the least and the greatest, so that
  // one comparison need not wait for the one before.
  std::size_t j = 0;
  for (; j + 4 <= values.size(); j += 4) {
    take(_mm_loadu_pd(values.data() + j), pair[0]);
    take(_mm_loadu_pd(values.data() + j + 2), pair[1]);
  }
  if (j + 2 <= values.size()) {
    take(_mm_loadu_pd(values.data() + j), pair[0]);
    j += 2;
  }
  const __m128d low = _mm_min_pd(pair[0].low, pair[1].low);
  const __m128d high = _mm_max_pd(pair[0].high, pair[1].high);
  std::uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), not_finite);
  std::uint64_t non_finite = lanes[0] + lanes[1];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), inside);
  std::uint64_t listed = lanes[0] + lanes[1];
  here.low = std::min(_mm_cvtsd_f64(low), _mm_cvtsd_f64(_mm_unpackhi_pd(low, low)));
  here.high = std::max(_mm_cvtsd_f64(high), _mm_cvtsd_f64(_mm_unpackhi_pd(high, high)));
  if (j < values.size()) {
    const double v = values.back();
    here.low = v < here.low ? v : here.low;
    here.high = v > here.high ? v : here.high;
    non_finite += finite(v) ? 0U : 1U;
    listed += solver::listed(v, takes.x1, takes.xn) ? 1U : 0U;
  }
  if (non_finite > 0) {
    here.low = here.high = here.first;
    for (const double v : values) {
      if (!finite(v)) continue;
      here.low = std::min(here.low, v);
      here.high = std::max(here.high, v);
    }
  }
  if (takes.all) listed = values.size();
  tally.listed += listed;
  tally.non_finite += non_finite;
  c.merge(here);
}

}  // namespace

Grid Grid::of(std::size_t from, std::size_t nodes) {
  return {.from = from, .nodes = nodes, .columns = std::min(nodes, kColumns)};
}

void Column::merge(const Column& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  low = std::min(low, other.low);
  high = std::max(high, other.high);
  if (other.first_node < first_node) {
    first_node = other.first_node;
    first = other.first;
  }
  if (other.last_node > last_node) {
    last_node = other.last_node;
    last = other.last;
  }
}

std::size_t summarise(const Grid& grid, std::span<const double> values, std::size_t node,
                      const solver::Selection& takes, std::span<Column> window, Tally& tally) {
  assert(values.empty() || (node >= grid.from && node + values.size() <= grid.from + grid.nodes));
  std::size_t done = 0;
  for (std::size_t w = 0; done < values.size() && w < window.size(); ++w) {
    const std::size_t c = grid.column(node + done);
    const std::size_t end = std::min(grid.first_of(c + 1) - node, values.size());
    summarise_column(values.subspan(done, end - done), node + done, takes, window[w], tally);
    done = end;
  }
  return done;
}

void Envelope::begin(const solver::Selection& takes) {
  takes_ = takes;
  tally_ = {};
  std::fill_n(columns_, grid_.columns, Column{});
}

void Envelope::add(std::span<const double> values, std::size_t node) {
  if (values.empty()) return;
  const std::size_t c = grid_.column(node);
  [[maybe_unused]] const std::size_t done = summarise(
      grid_, values, node, takes_, std::span(columns_).subspan(c, grid_.columns - c), tally_);
  assert(done == values.size());
}

void Envelope::merge(std::size_t column, std::span<const Column> window, const Tally& tally) {
  assert(column + window.size() <= grid_.columns);
  for (std::size_t w = 0; w < window.size(); ++w)
    columns_[column + w].merge(window[w]);
  tally_.merge(tally);
}

}  // namespace sweep::plot
