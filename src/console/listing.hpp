#pragma once

#include "console/text.hpp"
#include "console/writer.hpp"

namespace sweep::console {

inline void write_header(Writer& out) {
  out.put(text::kHeader);
}

// Writes one listed value in place of the writer's own line; for comparisons
// with other ways of writing a double.
using PutValue = void (*)(Writer& out, double y);

// Writes each offered node value that lies strictly between the ends of the
// segment, one a line. NaNs and infinities never do.
class Listing {
 public:
  Listing(Writer& out, double x1, double xn, PutValue put = nullptr)
      : out_(out), x1_(x1), xn_(xn), put_(put) {}

  void operator()(double y) {
    if (!(y < xn_)) return;
    if (!(y > x1_)) return;
    if (put_) return put_(out_, y);
    out_.put(y);
    out_.put("\n");
  }

 private:
  Writer& out_;
  double x1_, xn_;
  PutValue put_;
};

}  // namespace sweep::console
