#include "plot/picture.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "format/digits.hpp"
#include "format/general6.hpp"
#include "format/parse.hpp"

namespace sweep::plot {

namespace {

// The page: the plotting area, one pixel a column, and the margins that hold
// the axes' numbers, their titles and the caption.
constexpr double kLeft = 100, kTop = 60, kWidth = kColumns, kHeight = 500;
constexpr double kPageWidth = kLeft + kWidth + 40, kPageHeight = kTop + kHeight + 110;
// Between the extreme values and the area's top and bottom, so that a line
// along an extreme is not hidden by the frame.
constexpr double kInset = 10;
// Up to this many nodes each is marked by a point as well.
constexpr std::size_t kPointsUpTo = 50;

constexpr double kMax = std::numeric_limits<double>::max();

bool finite(double v) {
  return std::abs(v) <= kMax;
}

// log10 of a positive finite v by basic arithmetic alone, which both builds
// round alike (their libraries' log10 need not agree in the last bit, and the
// picture is to be the same file): v = m 2^e, and ln m = 2 atanh((m-1)/(m+1)).
double log10_of(double v) {
  int e = 0;
  double m = std::frexp(v, &e);  // exact: m in [0.5, 1)
  if (m < 0.70710678118654752) {
    m *= 2;
    --e;
  }
  const double s = (m - 1) / (m + 1);  // |s| < 0.172: the series' terms fall by s^2 each
  const double s2 = s * s;
  double sum = 0, power = s;
  for (int k = 1; k < 24; k += 2) {
    sum += power / k;
    power *= s2;
  }
  constexpr double kLn2 = 0.69314718055994530942, kLn10 = 2.30258509299404568402;
  return (2 * sum + e * kLn2) / kLn10;
}

// 10^k, the nearest double, for -323 <= k <= 308: read as the text "1e<k>" is.
double pow10_of(int k) {
  char text[8] = {'1', 'e'};
  char* p = text + 2;
  if (k < 0) *p++ = '-';
  const int magnitude = k < 0 ? -k : k;
  if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
  if (magnitude >= 10) *p++ = static_cast<char>('0' + magnitude / 10 % 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  double v = 0;
  [[maybe_unused]] const format::NumberFault fault =
      format::parse_real({text, static_cast<std::size_t>(p - text)}, v);
  assert(fault == format::NumberFault::none);
  return v;
}

// floor(log10 v) for a positive finite v, exact at the powers of ten themselves.
int floor_log10(double v) {
  int e = std::clamp(static_cast<int>(std::floor(log10_of(v))), -323, 308);
  if (e < 308 && pow10_of(e + 1) <= v) ++e;
  if (e > -323 && pow10_of(e) > v) --e;
  return e;
}

// A step of 1, 2 or 5 times a power of ten, the least at or above raw > 0.
double nice_step(double raw) {
  const double base = pow10_of(std::max(floor_log10(raw), -323));
  for (const double f : {1.0, 2.0, 5.0})
    if (f * base >= raw) return f * base;
  return 10 * base;
}

// The pieces of the document, written as they come.
class Svg {
 public:
  explicit Svg(io::Writer& out) : out_(out) {}

  Svg& operator<<(std::string_view s) {
    out_.put(s);
    return *this;
  }
  // A coordinate: at most two decimals, trailing zeros dropped; every
  // coordinate lies within the page.
  Svg& operator<<(double v) {
    const auto hundredths =
        static_cast<std::int64_t>(std::floor(std::clamp(v, -1e9, 1e9) * 100 + 0.5));
    char text[24];
    char* end = text + sizeof text;
    char* p = end;
    const std::uint64_t magnitude = hundredths < 0 ? -static_cast<std::uint64_t>(hundredths)
                                                   : static_cast<std::uint64_t>(hundredths);
    std::uint64_t whole = magnitude / 100;
    const auto fraction = static_cast<unsigned>(magnitude % 100);
    if (fraction != 0) {
      if (fraction % 10 != 0) *--p = static_cast<char>('0' + fraction % 10);
      *--p = static_cast<char>('0' + fraction / 10);
      *--p = '.';
    }
    do {
      *--p = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    if (hundredths < 0) *--p = '-';
    out_.put({p, static_cast<std::size_t>(end - p)});
    return *this;
  }
  Svg& count(std::uint64_t n) {
    char text[24];
    char* end = text + sizeof text;
    char* p = end;
    do {
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    out_.put({p, static_cast<std::size_t>(end - p)});
    return *this;
  }
  // A number for a person to read, to `digits` significant digits.
  Svg& number(double v, int digits) {
    char text[format::kDigitsRoom];
    out_.put({text, format::format_digits(v, digits, 2, text)});
    return *this;
  }
  // Words of the caller's, as character data.
  Svg& escaped(std::string_view s) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char* entity = s[i] == '<'   ? "&lt;"
                           : s[i] == '>' ? "&gt;"
                           : s[i] == '&' ? "&amp;"
                                         : nullptr;
      if (entity == nullptr) continue;
      out_.put(s.substr(from, i - from));
      out_.put(entity);
      from = i + 1;
    }
    out_.put(s.substr(from));
    return *this;
  }

 private:
  io::Writer& out_;
};

// The values' axis: linear over [lo, hi], or symmetric logarithmic,
// y -> sign(y) log10(1 + |y| / 10^k), where the values span more than six
// decades. Spans are taken in halves so that [-max, max] does not overflow.
struct YScale {
  double lo = 0, hi = 0;
  bool symlog = false;
  int k = 0;     // c = 10^k at or below the least nonzero magnitude drawn
  double c = 1;  // (clamped at 10^-323)
  double flo = 0, fhi = 0;

  // sign(y) log10(1 + |y| / 10^k), without forming |y| / 10^k where it would overflow.
  double f(double y) const {
    const double a = std::abs(y);
    const double g = a >= c ? log10_of(a) - k + log10_of(1 + c / a) : log10_of(1 + a / c);
    return y < 0 ? -g : g;
  }
  double pixel(double y) const {
    double t = 0;
    if (symlog) {
      t = (f(y) - flo) / (fhi - flo);
    } else {
      t = (y / 2 - lo / 2) / (hi / 2 - lo / 2);
    }
    const double bottom = kTop + kHeight - kInset;
    return std::clamp(bottom - t * (kHeight - 2 * kInset), kTop, kTop + kHeight);
  }
};

// The range of the values drawn: the least and greatest finite value, and
// the least nonzero magnitude among those that the columns keep.
YScale y_scale(std::span<const Column> columns, const Frame& frame) {
  double lo = kMax, hi = -kMax, least = kMax, most = 0;
  bool any = false;
  for (const Column& c : columns) {
    if (c.empty()) continue;
    any = true;
    lo = std::min(lo, c.low);
    hi = std::max(hi, c.high);
    for (const double v : {c.low, c.high, c.first, c.last}) {
      const double a = std::abs(v);
      if (a != 0) least = std::min(least, a);
      most = std::max(most, a);
    }
  }
  YScale s;
  if (!any) {
    // Nothing to draw: the band's range where there is one, to show where values would be listed.
    const bool band = frame.x1 < frame.xn && finite(frame.x1) && finite(frame.xn);
    s.lo = band ? frame.x1 : -1;
    s.hi = band ? frame.xn : 1;
    return s;
  }
  if (lo == hi) {
    const double pad = lo == 0 ? 1 : std::abs(lo) / 10;
    s.lo = std::max(lo - pad, -kMax);
    s.hi = std::min(hi + pad, kMax);
    return s;
  }
  s.lo = lo;
  s.hi = hi;
  if (least <= most && most / 1e6 > least) {
    s.symlog = true;
    s.k = std::max(floor_log10(least), -323);
    while (s.k > -323 && pow10_of(s.k) > least)
      --s.k;
    s.c = pow10_of(s.k);
    s.flo = s.f(lo);
    s.fhi = s.f(hi);
  }
  return s;
}

// The abscissae: x1 + i h from the lesser of x1, xn to the greater; where they
// do not spread (x1 == xn, or a step not finite or zero) the node's number i
// instead, from 0 to N.
struct XScale {
  bool by_index = false;
  double x1 = 0, h = 0, lo = 0, hi = 0;

  double at(std::size_t i) const {
    return by_index ? static_cast<double>(i) : x1 + static_cast<double>(i) * h;
  }
  double pixel(double x) const {
    const double t = (x / 2 - lo / 2) / (hi / 2 - lo / 2);
    return std::clamp(kLeft + t * kWidth, kLeft, kLeft + kWidth);
  }
};

XScale x_scale(const Frame& f) {
  XScale s{.x1 = f.x1, .h = f.h};
  s.by_index = !(finite(f.x1) && finite(f.xn) && f.x1 != f.xn && finite(f.h) && f.h != 0);
  s.lo = s.by_index ? 0 : std::min(f.x1, f.xn);
  s.hi = s.by_index ? std::max(f.N, 1) : std::max(f.x1, f.xn);
  return s;
}

// Significant digits that tell ticks step apart up to magnitude most: six,
// or more where the range is narrow beside its magnitude.
int tick_digits(double most, double step) {
  if (most == 0) return 6;
  return std::clamp(floor_log10(most) - floor_log10(step) + 1, 6, 17);
}

// The values an axis marks, with the digits their numbers are written to.
struct Ticks {
  static constexpr int kMost = 24;
  double value[kMost] = {};
  int n = 0;
  int digits = 6;

  void add(double v) {
    if (n < kMost) value[n++] = v;
  }
};

// The multiples of a 1-2-5 step within [lo, hi], about six of them, the step
// least_step at least.
Ticks linear_ticks(double lo, double hi, double least_step) {
  Ticks t;
  const double step = std::max(nice_step((hi / 2 - lo / 2) / 3), least_step);
  t.digits = tick_digits(std::max(std::abs(lo), std::abs(hi)), step);
  // Ends that are multiples of the step are ticks too, whatever the last bit of the quotient.
  const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
  if (!(last - first < Ticks::kMost)) return t;  // a range narrower than the doubles resolve
  for (int i = 0; i <= static_cast<int>(last - first); ++i) {
    const double k = first + i;
    t.add(k == 0 ? 0.0 : k * step);
  }
  return t;
}

Ticks y_ticks(const YScale& y) {
  if (!y.symlog) return linear_ticks(y.lo, y.hi, 0);
  // 0 and ±10^j for j >= k within the range, every m-th decade so that they stay about ten.
  const double c = y.c;
  const int top_up = y.hi >= c ? floor_log10(y.hi) : y.k - 1;
  const int top_down = -y.lo >= c ? floor_log10(-y.lo) : y.k - 1;
  // The decades marked, every m-th, on both sides.
  const auto marked = [&](int m) {
    int n = 0;
    for (int j = y.k; j <= std::max(top_up, top_down); ++j)
      n += j % m == 0 ? (j <= top_up ? 1 : 0) + (j <= top_down ? 1 : 0) : 0;
    return n;
  };
  int m = 1;
  for (const int candidate : {1, 2, 5, 10, 20, 50, 100, 200, 500}) {
    m = candidate;
    if (marked(m) <= 10) break;
  }
  Ticks t;
  for (int j = top_down; j >= y.k; --j)
    if (j % m == 0 && pow10_of(j) <= -y.lo * (1 + 1e-9)) t.add(-pow10_of(j));
  if (y.lo <= 0 && y.hi >= 0) t.add(0);
  for (int j = y.k; j <= top_up; ++j)
    if (j % m == 0 && pow10_of(j) <= y.hi * (1 + 1e-9)) t.add(pow10_of(j));
  // Near 0 the decades crowd together where the linear part is short: a
  // number closer to 0's than a line of text would overlap it, and is left
  // out, but for the outermost of its sign (the ticks run from the least up).
  if (y.lo > 0 || y.hi < 0 || t.n == 0) return t;
  constexpr double kLine = 16;
  Ticks apart;
  apart.digits = t.digits;
  for (int i = 0; i < t.n; ++i) {
    const double v = t.value[i];
    const bool outermost = i == 0 || i == t.n - 1;
    if (v == 0 || outermost || std::abs(y.pixel(v) - y.pixel(0)) >= kLine) apart.add(v);
  }
  return apart;
}

constexpr std::string_view kBandColour = "#d5ecd5", kLineColour = "#1f4fbf",
                           kGridColour = "#dcdcdc";

// Each tick a mark beside the area and its number, a group of class "tick x"
// or "tick y"; and the grid's lines across the area, in one path.
void write_ticks(Svg& svg, const XScale& x, const Ticks& xt, const YScale& y, const Ticks& yt) {
  svg << "<path class=\"grid\" fill=\"none\" stroke=\"" << kGridColour << "\" d=\"";
  for (int i = 0; i < yt.n; ++i)
    svg << "M" << kLeft << " " << y.pixel(yt.value[i]) << "H" << kLeft + kWidth;
  for (int i = 0; i < xt.n; ++i)
    svg << "M" << x.pixel(xt.value[i]) << " " << kTop << "V" << kTop + kHeight;
  svg << "\"/>\n";
  for (int i = 0; i < yt.n; ++i) {
    const double p = y.pixel(yt.value[i]);
    svg << "<g class=\"tick y\"><line x1=\"" << kLeft - 6 << "\" y1=\"" << p << "\" x2=\"" << kLeft
        << "\" y2=\"" << p << "\" stroke=\"black\"/><text x=\"" << kLeft - 9 << "\" y=\"" << p + 4
        << "\" text-anchor=\"end\">";
    svg.number(yt.value[i], yt.digits) << "</text></g>\n";
  }
  const double bottom = kTop + kHeight;
  for (int i = 0; i < xt.n; ++i) {
    const double p = x.pixel(xt.value[i]);
    svg << "<g class=\"tick x\"><line x1=\"" << p << "\" y1=\"" << bottom << "\" x2=\"" << p
        << "\" y2=\"" << bottom + 6 << "\" stroke=\"black\"/><text x=\"" << p << "\" y=\""
        << bottom + 20 << "\" text-anchor=\"middle\">";
    svg.number(xt.value[i], xt.digits) << "</text></g>\n";
  }
}

}  // namespace

bool draw(const Envelope& envelope, const Frame& frame, const Words& words, io::Writer& out) {
  Svg svg(out);
  const std::span<const Column> columns = envelope.columns();
  const Grid& grid = envelope.grid();
  const XScale x = x_scale(frame);
  const YScale y = y_scale(columns, frame);

  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
      << kPageWidth << "\" height=\"" << kPageHeight << "\" viewBox=\"0 0 " << kPageWidth << " "
      << kPageHeight << "\">\n<title>";
  svg.escaped(words.title) << "</title>\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg << "<g font-family=\"DejaVu Sans, sans-serif\" font-size=\"13\">\n";
  svg << "<text class=\"title\" x=\"" << kPageWidth / 2 << "\" y=\"28\" font-size=\"16\" "
      << "text-anchor=\"middle\">";
  svg.escaped(words.title) << "</text>\n";

  // The band of the values listed, x1 < y < xn, within the area.
  if (frame.x1 < frame.xn) {
    const double top = y.pixel(frame.xn), bottom = y.pixel(frame.x1);
    if (bottom > top)
      svg << "<rect class=\"band\" x=\"" << kLeft << "\" y=\"" << top << "\" width=\"" << kWidth
          << "\" height=\"" << bottom - top << "\" fill=\"" << kBandColour << "\"/>\n";
  }
  const Ticks xt = linear_ticks(x.lo, x.hi, x.by_index ? 1 : 0), yt = y_ticks(y);
  write_ticks(svg, x, xt, y, yt);
  svg << "<rect class=\"frame\" x=\"" << kLeft - 0.5 << "\" y=\"" << kTop - 0.5 << "\" width=\""
      << kWidth + 1 << "\" height=\"" << kHeight + 1 << "\" fill=\"none\" stroke=\"black\"/>\n";

  // Each column a vertical stroke from its first value down to its least, up
  // to its greatest and back to its last, joined to the next column's first;
  // a column with no finite value breaks the line. The stroke stands at the
  // middle of its nodes' abscissae: with kColumns columns and many nodes, a
  // column a pixel.
  const auto column_x = [&](std::size_t c) {
    const std::size_t first = grid.first_of(c), last = grid.first_of(c + 1) - 1;
    return x.pixel(x.at(first) / 2 + x.at(last) / 2);
  };
  bool any = false;
  for (std::size_t c = 0; c < columns.size() && !any; ++c)
    any = !columns[c].empty();
  if (any) {
    svg << "<path class=\"values\" fill=\"none\" stroke=\"" << kLineColour << "\" stroke-width=\""
        << (columns.size() > kColumns / 2 ? 1.0 : 1.5)
        << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"";
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const Column& col = columns[c];
      if (col.empty()) continue;
      const bool joined = c > 0 && !columns[c - 1].empty();
      svg << (joined ? "L" : "M") << column_x(c) << " " << y.pixel(col.first);
      if (col.low != col.high)
        svg << "V" << y.pixel(col.low) << "V" << y.pixel(col.high) << "V" << y.pixel(col.last);
      else if (!joined)
        svg << "V" << y.pixel(col.first);  // a point of its own: the round cap shows it
    }
    svg << "\"/>\n";
  }
  if (grid.nodes <= kPointsUpTo) {
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (!columns[c].empty())
        svg << "<circle class=\"point\" cx=\"" << column_x(c) << "\" cy=\""
            << y.pixel(columns[c].first) << "\" r=\"3\" fill=\"" << kLineColour << "\"/>\n";
  }

  svg << "<text class=\"axis-title y\" x=\"" << kLeft - 9 << "\" y=\"" << kTop - 12
      << "\" text-anchor=\"end\">";
  svg.escaped(words.y_axis) << "</text>\n";
  if (y.symlog) {
    svg << "<text class=\"symlog\" x=\"" << kLeft << "\" y=\"" << kTop - 12 << "\">";
    svg.escaped(words.symlog) << "</text>\n";
  }
  svg << "<text class=\"axis-title x\" x=\"" << kLeft + kWidth / 2 << "\" y=\""
      << kTop + kHeight + 42 << "\" text-anchor=\"middle\">";
  svg.escaped(x.by_index ? std::string_view("i") : words.x_axis) << "</text>\n";

  const double caption = kTop + kHeight + 72;
  svg << "<text class=\"caption\" x=\"" << kLeft << "\" y=\"" << caption << "\">";
  svg.escaped(words.nodes) << "<tspan class=\"nodes\">";
  svg.count(static_cast<std::uint64_t>(std::max(frame.N, 0))) << "</tspan>";
  svg.escaped(words.listed) << "<tspan class=\"listed\">";
  svg.count(envelope.tally().listed) << "</tspan>";
  svg.escaped(words.non_finite) << "<tspan class=\"non-finite\">";
  svg.count(envelope.tally().non_finite) << "</tspan></text>\n";
  svg << "<rect class=\"legend\" x=\"" << kLeft << "\" y=\"" << caption + 14
      << "\" width=\"18\" height=\"12\" fill=\"" << kBandColour << "\" stroke=\"#888888\"/>\n";
  svg << "<text class=\"legend\" x=\"" << kLeft + 26 << "\" y=\"" << caption + 25 << "\">";
  svg.escaped(words.band) << "</text>\n";
  svg << "</g>\n</svg>\n";
  return out.flush();
}

}  // namespace sweep::plot
