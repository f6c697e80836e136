#pragma once

#include <cstddef>
#include <span>

#include "solver/listing.hpp"

namespace sweep::format {

// Significant digits that ask for the shortest text that reads back as the same double.
inline constexpr int kShortest = 0;

// How a listed value's line is written.
struct LineFormat {
  // 1 to 17 significant digits, as printf's %.Ng writes them; or kShortest.
  int digits = 6;
  // The fewest digits of an exponent, as the host's streams write them: 2 ("1e+06") or 3.
  int exponent_digits = 2;
  // A table's line: the node's index, its abscissa x1 + i*h and its value,
  // separated by tabs. The abscissa is written as the value is.
  bool table = false;
  double x1 = 0, h = 0;

  // Whether the line is the listing's first form, which format_lines of
  // general6.hpp writes.
  bool general6() const { return digits == 6 && !table; }
};

// The longest line f writes, line break included.
std::size_t max_line(const LineFormat& f);

// Room a line needs at first: the longest line, and scratch bytes the
// formatter may leave past the returned end.
std::size_t line_room(const LineFormat& f);

// The line of node i's value v in format f; returns its end. first must have
// line_room(f) bytes of room.
char* format_line(double v, std::size_t i, const LineFormat& f, char* first);

// The order in which a piece of values is listed: from its last node down, or
// from its first node up.
enum class Order : unsigned char { descending, ascending };

// The lines of those values that take lists, in order; values[j] is node
// node + j's. Returns the end of the last line. first must have room for
// values.size() lines of max_line(f) bytes and line_room(f) bytes more.
char* format_lines(std::span<const double> values, std::size_t node, Order order,
                   const solver::Selection& take, const LineFormat& f, char* first);

}  // namespace sweep::format
