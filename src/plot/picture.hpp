#pragma once

#include <cstdint>
#include <string_view>

#include "io/writer.hpp"
#include "plot/envelope.hpp"

namespace sweep::plot {

// The words a picture shows, UTF-8, given by the caller (the console's texts).
struct Words {
  std::string_view title;       // the document's title
  std::string_view x_axis;      // the abscissa's axis title
  std::string_view y_axis;      // the values' axis title
  std::string_view band;        // what the shaded band x1 < y < xn is
  std::string_view symlog;      // said on the values' axis where it is symmetric logarithmic
  std::string_view nodes;       // the caption: before N
  std::string_view listed;      // before the count of values listed
  std::string_view non_finite;  // before the count of values not finite, which are not drawn
};

// The problem the envelope's values come from: its ends, step and step count.
struct Frame {
  double x1 = 0, xn = 0, h = 0;
  std::int32_t N = 0;
};

// Writes the picture of the values summed up in envelope, an SVG 1.1 document
// in UTF-8, to out. Numbers are written the same on every host. Returns out.ok().
bool draw(const Envelope& envelope, const Frame& frame, const Words& words, io::Writer& out);

}  // namespace sweep::plot
