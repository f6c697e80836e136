#include "plot/envelope.hpp"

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
  tally.non_finite += lowest;
  if (lowest == values.size()) {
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
  // A plain loop the compiler keeps branch-free: a value not finite neither
  // lowers the least nor raises the greatest.
  std::uint64_t listed = 0, non_finite = 0;
  for (const double v : values) {
    const bool is_finite = finite(v);
    here.low = is_finite && v < here.low ? v : here.low;
    here.high = is_finite && v > here.high ? v : here.high;
    non_finite += is_finite ? 0U : 1U;
    listed += takes(v) ? 1U : 0U;
  }
  tally.listed += listed;
  tally.non_finite += non_finite - lowest;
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
