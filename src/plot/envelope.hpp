#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "solver/listing.hpp"

namespace sweep::plot {

// Columns of the picture's plotting area, one a pixel of its width: a solve
// with more nodes than that sums them up a column at a time.
inline constexpr std::size_t kColumns = 960;

// Nodes from .. from + nodes - 1 split evenly into columns, as many as there
// are nodes but kColumns at most: node i falls in column (i - from) * columns / nodes.
struct Grid {
  std::size_t from = 0, nodes = 0, columns = 0;

  static Grid of(std::size_t from, std::size_t nodes);
  std::size_t column(std::size_t i) const {
    return static_cast<std::size_t>((std::uint64_t{i - from} * columns) / nodes);
  }
  // The first node of column c, c <= columns (columns: one past the last node).
  std::size_t first_of(std::size_t c) const {
    return from + static_cast<std::size_t>((std::uint64_t{c} * nodes + columns - 1) / columns);
  }
};

// What the finite values of one column's nodes come to: the least and the
// greatest, and those of its lowest and highest node that have one, so that a
// line from column to column joins the values next to each other.
struct Column {
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  double low = 0, high = 0, first = 0, last = 0;
  std::size_t first_node = kNone, last_node = 0;

  bool empty() const { return first_node == kNone; }
  // This column and what other holds of the same column's nodes, together.
  void merge(const Column& other);
};

// How many of the values summed up are listed, and how many are not finite.
struct Tally {
  std::uint64_t listed = 0, non_finite = 0;
  void merge(const Tally& other) {
    listed += other.listed;
    non_finite += other.non_finite;
  }
};

// Adds values[j], node + j's, to the columns of window, window[0] being the
// column of node, as far as they go; takes is what the listing lists. Returns
// how many values the window's columns hold: all of them when it reaches far
// enough. One thread's, with nothing on the heap: the threads of a solve each
// sum up their pieces in a window of their own and merge it into one Envelope.
std::size_t summarise(const Grid& grid, std::span<const double> values, std::size_t node,
                      const solver::Selection& takes, std::span<Column> window, Tally& tally);

// Every value of a solve summed up a column at a time, for its picture: the
// values of nodes from .. from + nodes - 1, added in any order, each once after
// begin. One thread's: a solve on threads merges its threads' windows into it
// under a lock of its own.
class Envelope {
 public:
  Envelope(std::size_t from, std::size_t nodes) : grid_(Grid::of(from, nodes)) {}

  // Empties it for a solve whose listing takes what takes does.
  void begin(const solver::Selection& takes);

  const Grid& grid() const { return grid_; }
  const solver::Selection& takes() const { return takes_; }
  std::span<const Column> columns() const { return {columns_, grid_.columns}; }
  const Tally& tally() const { return tally_; }

  // Adds values[j], node + j's.
  void add(std::span<const double> values, std::size_t node);
  // Merges a window summarise filled, window[0] being column `column`.
  void merge(std::size_t column, std::span<const Column> window, const Tally& tally);

 private:
  Grid grid_;
  solver::Selection takes_;
  Tally tally_;
  Column columns_[kColumns];
};

}  // namespace sweep::plot
