// The listing's first format against the C library's %.6g, byte for byte, on
// every path this processor runs and with both widths of exponent: each set of
// doubles named on the command line, split among the processor's threads.
//
//   sweep_general6_proof ties | near-ties | edges | integers | random [count] | flaws
//
// ties: every double that lies exactly halfway between two six-digit decimals,
// and the two doubles on either side of each; near-ties: for every decimal
// exponent, the doubles nearest such halfway points and their neighbours;
// edges: the doubles nearest each power of ten and the rounding carries, the
// subnormals, the least and greatest doubles, zeros, infinities and NaNs;
// integers: every one below 10^7; random: random bit patterns (10^8 unless
// told). flaws: the block formatter with its window narrowed, and without its
// exact path, must be caught by the constructed cases. Infinities and NaNs,
// which are never listed, are written alone and compared with to_chars'
// spelling, the program's. Exits 0 when every line matched (flaws: when both
// were caught).
#include <atomic>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "format/general6.hpp"
#include "format/general6_block.hpp"
#include "solver/listing.hpp"

namespace {

using sweep::format::LinesPath;

constexpr double kInf = std::numeric_limits<double>::infinity();

double from_bits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// What the lines are compared with: the C library's %.6g, or to_chars'
// (general, 6), which the C++ library rounds exactly as printf does. Windows'
// printf run under wine is too slow for more than the integers below 10^6,
// which that build alone compares with it; the Linux build compares every set
// with snprintf. Each thread's own, for the piece it checks.
thread_local bool by_snprintf = true;

// The pieces of a set compared with snprintf: on Windows, of the integers
// below 10^6, none of any other set.
std::uint64_t snprintf_pieces(const std::string& set) {
#ifdef _WIN32
  return set == "integers" ? 10 : 0;
#else
  (void)set;
  return std::numeric_limits<std::uint64_t>::max();
#endif
}

// The reference's %.6g with its exponent of `digits` digits, as few as the value
// allows past that (the C library may write two or three), and a line break.
std::string reference(double v, int digits) {
  char text[64];
  const int n =
      by_snprintf
          ? std::snprintf(text, sizeof text, "%.6g", v)
          : static_cast<int>(
                std::to_chars(text, text + sizeof text - 1, v, std::chars_format::general, 6).ptr -
                text);
  text[n] = '\0';
  const char* const e = std::strchr(text, 'e');
  if (e == nullptr) return std::string(text, static_cast<std::size_t>(n)) + "\n";
  const char* exponent = e + 2;
  while (std::strlen(exponent) > 2 && *exponent == '0')
    ++exponent;
  std::string s(text, static_cast<std::size_t>(e + 2 - text));
  for (std::size_t k = std::strlen(exponent); k < static_cast<std::size_t>(digits); ++k)
    s += '0';
  return s + exponent + "\n";
}

// A line in quotes, its line break as \\n.
std::string quoted(const std::string& line) {
  std::string q = "\"";
  for (char c : line)
    q += c == '\n' ? std::string("\\n") : std::string(1, c);
  return q + "\"";
}

// A way of writing a piece of values' lines, by name.
struct Formatter {
  const char* name;
  std::function<char*(std::span<const double>, int, char*)> lines;
};

// Every line of format_line one value at a time, and of format_lines by each
// path this processor runs.
std::vector<Formatter> formatters() {
  std::vector<Formatter> f;
  f.push_back({"format_line", [](std::span<const double> values, int digits, char* out) {
                 for (std::size_t i = values.size(); i-- > 0;)
                   if (sweep::solver::listed(values[i], -kInf, kInf))
                     out = sweep::format::format_line(values[i], digits, out);
                 return out;
               }});
  f.push_back({"sse2", [](std::span<const double> values, int digits, char* out) {
                 return sweep::format::format_lines_by(LinesPath::sse2, values, -kInf, kInf, digits,
                                                       out);
               }});
  if (sweep::format::runs(LinesPath::avx2))
    f.push_back({"avx2", [](std::span<const double> values, int digits, char* out) {
                   return sweep::format::format_lines_by(LinesPath::avx2, values, -kInf, kInf,
                                                         digits, out);
                 }});
  return f;
}

// The values never listed (infinities, NaNs) formatted alone, as the single
// value's line writes them: to_chars' spelling ("inf", "-nan"), which the C
// library shares on Linux; on Windows it writes a negative NaN "nan".
std::string not_listed(double v) {
  char text[64];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
  return std::string(text, r.ptr) + "\n";
}

bool check_alone(double v, int digits, std::string& failure) {
  char out[sweep::format::kMaxFormatted];
  const std::string line(out, sweep::format::format_line(v, digits, out));
  if (line == not_listed(v)) return true;
  char text[160];
  std::snprintf(text, sizeof text, "format_line(%a), %d exponent digits: %s, not %s", v, digits,
                quoted(line).c_str(), quoted(not_listed(v)).c_str());
  failure = text;
  return false;
}

struct Tally {
  std::atomic<std::uint64_t> values{0}, mismatches{0};
  std::mutex lock;
  std::string first_failure;

  void fail(const std::string& what, std::uint64_t count) {
    if (mismatches.fetch_add(count) == 0) {
      const std::lock_guard<std::mutex> hold(lock);
      first_failure = what;
    }
  }
};

// Checks one piece of values by every formatter against the reference.
void check(std::span<const double> values, const std::vector<Formatter>& fs, Tally& tally) {
  std::vector<char> out(values.size() * sweep::format::kMaxLine + 64);
  for (int digits : {2, 3}) {
    std::string expected;
    for (std::size_t i = values.size(); i-- > 0;) {
      if (sweep::solver::listed(values[i], -kInf, kInf)) {
        expected += reference(values[i], digits);
      } else {
        std::string failure;
        if (!check_alone(values[i], digits, failure)) tally.fail(failure, 1);
      }
    }
    for (const Formatter& f : fs) {
      const std::string_view got(
          out.data(), static_cast<std::size_t>(f.lines(values, digits, out.data()) - out.data()));
      if (got == expected) continue;
      // Which values: each alone.
      std::uint64_t wrong = 0;
      std::string first;
      for (double v : values) {
        if (!sweep::solver::listed(v, -kInf, kInf)) continue;
        const std::string_view line(
            out.data(),
            static_cast<std::size_t>(f.lines(std::span(&v, 1), digits, out.data()) - out.data()));
        if (line == reference(v, digits)) continue;
        if (wrong++ == 0) {
          char text[200];
          std::snprintf(text, sizeof text, "%s(%a), %d exponent digits: %s, not %s", f.name, v,
                        digits, quoted(std::string(line)).c_str(),
                        quoted(reference(v, digits)).c_str());
          first = text;
        }
      }
      tally.fail(first.empty() ? std::string(f.name) + ": a piece differs, no value alone" : first,
                 wrong > 0 ? wrong : 1);
    }
  }
  tally.values += values.size();
}

// v and the doubles up to two steps of its last bit away on either side.
void add_around(std::vector<double>& out, double v) {
  double up = v, down = v;
  out.push_back(v);
  for (int i = 0; i < 2; ++i) {
    up = std::nextafter(up, kInf);
    down = std::nextafter(down, -kInf);
    out.push_back(up);
    out.push_back(down);
  }
}

// The pieces of a set: how many, and each one's values.
struct Set {
  std::uint64_t pieces;
  std::function<void(std::uint64_t, std::vector<double>&)> piece;
  std::uint64_t by_snprintf = 0;  // the first pieces, which are compared with snprintf
};

// The halfway points (10 t + 5) 10^(X-6), 10^5 <= t < 10^6, that are doubles:
// (2t + 1) 5^(X-5) 2^(X-6) with an odd part below 2^53. A piece is one X and
// a tenth of the t.
constexpr int kTieLeastX = -4, kTieMostX = 24;

void add_ties(int X, std::uint64_t from, std::uint64_t to, std::vector<double>& out) {
  for (std::uint64_t t = from; t < to; ++t) {
    std::uint64_t odd = 2 * t + 1;
    if (X >= 5) {
      bool fits = true;
      for (int k = 0; k < X - 5 && fits; ++k) {
        fits = odd < (std::uint64_t{1} << 53) / 5;
        odd *= 5;
      }
      if (!fits || odd >= std::uint64_t{1} << 53) continue;
    } else {
      std::uint64_t five = 1;
      for (int k = 0; k < 5 - X; ++k)
        five *= 5;
      if (odd % five != 0) continue;
      odd /= five;
    }
    const double v = std::ldexp(static_cast<double>(odd), X - 6);
    add_around(out, t % 2 == 0 ? v : -v);
  }
}

Set ties() {
  return {static_cast<std::uint64_t>(kTieMostX - kTieLeastX + 1) * 10,
          [](std::uint64_t piece, std::vector<double>& out) {
            const int X = kTieLeastX + static_cast<int>(piece / 10);
            const std::uint64_t from = 100000 + piece % 10 * 90000;
            add_ties(X, from, from + 90000, out);
          }};
}

// Near halfway points at every X a double has: a piece is one X.
constexpr int kNearTiesEach = 2000;

void add_near_ties(int X, std::uint64_t seed, int count, std::vector<double>& out) {
  for (int i = 0; i < count; ++i) {
    const std::uint64_t t = 100000 + splitmix(seed + static_cast<std::uint64_t>(i)) % 900000;
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 "5e%d", t, X - 6);
    const double v = std::strtod(text, nullptr);
    if (v != 0 && std::isfinite(v)) add_around(out, i % 2 == 0 ? v : -v);
  }
}

Set near_ties() {
  return {308 + 324 + 1, [](std::uint64_t piece, std::vector<double>& out) {
            const int X = -324 + static_cast<int>(piece);
            add_near_ties(X, piece << 32, kNearTiesEach, out);
          }};
}

// Piece 0: the special doubles; 1 to 641: around 10^k and the carries at one
// X each; then subnormals.
Set edges() {
  return {
      1 + 641 + 64, [](std::uint64_t piece, std::vector<double>& out) {
        if (piece == 0) {
          const double nan = std::numeric_limits<double>::quiet_NaN();
          for (double v :
               {0.0, -0.0, kInf, -kInf, nan, -nan, std::numeric_limits<double>::signaling_NaN(),
                from_bits(0x7ff0000000000001u), from_bits(0xfff8000000000123u)})
            out.push_back(v);
          for (double v : {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(), 0x1p-1006, 0x1p-1007, 1.0})
            for (double s : {1.0, -1.0})
              add_around(out, s * v);
          for (int e = -1074; e <= 1023; ++e)
            add_around(out, std::ldexp(1.0, e));
          return;
        }
        if (piece <= 641) {
          const int k = -330 + static_cast<int>(piece) - 1;
          for (const char* digits : {"1", "9999995", "99999949", "99999951", "999999", "1000001",
                                     "9999994999999999", "99999950000000001"}) {
            char text[48];
            std::snprintf(text, sizeof text, "%se%d", digits, k);
            const double v = std::strtod(text, nullptr);
            if (v != 0 && std::isfinite(v)) {
              add_around(out, v);
              add_around(out, -v);
            }
          }
          return;
        }
        // Subnormals: random patterns of each width.
        const std::uint64_t p = piece - 642;
        for (std::uint64_t i = 0; i < 20000; ++i) {
          const std::uint64_t r = splitmix(p << 40 | i);
          out.push_back(from_bits(r & (0x800fffffffffffffu >> (i % 52))));
        }
      }};
}

Set integers() {
  return {100, [](std::uint64_t piece, std::vector<double>& out) {
            for (std::uint64_t n = piece * 100000; n < (piece + 1) * 100000; ++n)
              out.push_back(static_cast<double>(n));
          }};
}

constexpr std::uint64_t kRandomPiece = 1 << 16;

Set random_bits(std::uint64_t count) {
  return {(count + kRandomPiece - 1) / kRandomPiece,
          [count](std::uint64_t piece, std::vector<double>& out) {
            const std::uint64_t to = std::min(count, (piece + 1) * kRandomPiece);
            for (std::uint64_t i = piece * kRandomPiece; i < to; ++i)
              out.push_back(from_bits(splitmix(i ^ 0x5eed000000000000u)));
          }};
}

// Runs every piece of the set on every thread the processor has.
void run(const Set& set, const std::vector<Formatter>& fs, Tally& tally) {
  std::atomic<std::uint64_t> next{0};
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      std::vector<double> values;
      for (std::uint64_t piece; (piece = next++) < set.pieces;) {
        values.clear();
        set.piece(piece, values);
        by_snprintf = piece < set.by_snprintf;
        check(values, fs, tally);
      }
    });
  for (std::thread& w : workers)
    w.join();
}

// The block formatter broken as format_lines_in_blocks allows: whether the
// constructed halfway points and their neighbours catch it.
int flaws() {
  if (!sweep::format::runs(LinesPath::avx2)) {
    std::printf("flaws: no AVX2 on this processor, the block formatter not run\n");
    return 0;
  }
  const struct {
    const char* name;
    double window;
    bool exact;
  } broken[] = {{"window 2^-36", 0x1p-36, true},
                {"no exact path", sweep::format::kBlockWindow, false}};
  std::vector<double> cases;
  for (int X = kTieLeastX; X <= kTieMostX; ++X)
    add_ties(X, 100000, 120000, cases);
  for (int X = -324; X <= 308; ++X)
    add_near_ties(X, static_cast<std::uint64_t>(X + 1000) << 32, 200, cases);
  int status = 0;
  for (const auto& b : broken) {
    Tally tally;
    const std::vector<Formatter> f = {
        {b.name, [&b](std::span<const double> values, int digits, char* out) {
           return sweep::format::format_lines_in_blocks(values, -kInf, kInf, digits, b.window,
                                                        b.exact, out);
         }}};
    for (std::size_t at = 0; at < cases.size(); at += 4096)
      check(std::span(cases).subspan(at, std::min<std::size_t>(4096, cases.size() - at)), f, tally);
    std::printf("flaws: %s: %" PRIu64 " of %" PRIu64 " values wrong%s%s\n", b.name,
                tally.mismatches.load(), tally.values.load(),
                tally.mismatches > 0 ? ", first " : ", not caught", tally.first_failure.c_str());
    if (tally.mismatches == 0) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "";
  by_snprintf = snprintf_pieces(name) > 0;
  if (name == "flaws") return flaws();
  Set set;
  if (name == "ties") {
    set = ties();
  } else if (name == "near-ties") {
    set = near_ties();
  } else if (name == "edges") {
    set = edges();
  } else if (name == "integers") {
    set = integers();
  } else if (name == "random") {
    set = random_bits(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000000);
  } else {
    std::fprintf(stderr, "usage: %s ties | near-ties | edges | integers | random [count] | flaws\n",
                 argv[0]);
    return 2;
  }
  set.by_snprintf = snprintf_pieces(name);
  const std::vector<Formatter> fs = formatters();
  Tally tally;
  run(set, fs, tally);
  std::printf("%s: %" PRIu64 " values against %s, paths", name.c_str(), tally.values.load(),
              set.by_snprintf >= set.pieces ? "snprintf"
              : set.by_snprintf > 0         ? "snprintf (the first pieces), to_chars"
                                            : "to_chars");
  for (const Formatter& f : fs)
    std::printf(" %s", f.name);
  std::printf(", exponents of 2 and 3 digits: %" PRIu64 " mismatches%s%s\n",
              tally.mismatches.load(), tally.mismatches > 0 ? ", first " : "",
              tally.first_failure.c_str());
  return tally.mismatches == 0 ? 0 : 1;
}
