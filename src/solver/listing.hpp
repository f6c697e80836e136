#pragma once

namespace sweep::solver {

// Whether a node value is listed: it lies strictly between the ends of the
// segment. NaNs and infinities never do. Every listing asks this: Listing
// below, on one thread, and the formatted pieces of the threaded solve
// (format::format_lines).
inline bool listed(double y, double x1, double xn) {
  return y < xn && y > x1;
}

// Which computed values a listing takes: those strictly between x1 and xn,
// or with all, every one.
struct Selection {
  double x1 = 0, xn = 0;
  bool all = false;

  bool operator()(double y) const { return all || listed(y, x1, xn); }
};

// Writes each offered node value that is listed, one per line. Sink takes
// put_line(double): the program's is io::Writer.
template <class Sink>
class Listing {
 public:
  Listing(Sink& out, double x1, double xn) : out_(out), x1_(x1), xn_(xn) {}

  void operator()(double y) {
    if (listed(y, x1_, xn_)) out_.put_line(y);
  }

 private:
  Sink& out_;
  double x1_, xn_;
};

}  // namespace sweep::solver
