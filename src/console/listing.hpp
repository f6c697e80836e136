#pragma once

#include "console/text.hpp"
#include "console/writer.hpp"

namespace sweep::console {

inline void write_header(Writer& out) {
  out.put(text::kHeader);
}

// Writes each offered node value that lies strictly between the ends of the
// segment, one a line. NaNs and infinities never do.
class Listing {
 public:
  Listing(Writer& out, double x1, double xn) : out_(out), x1_(x1), xn_(xn) {}

  void operator()(double y) {
    if (!(y < xn_)) return;
    if (!(y > x1_)) return;
    out_.put(y);
    out_.put("\n");
  }

 private:
  Writer& out_;
  double x1_, xn_;
};

}  // namespace sweep::console
