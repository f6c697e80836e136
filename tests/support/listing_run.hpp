#pragma once

// A solve's listing alone, through the pipeline as the run drives it, and the
// same listing built independently: the plain form's whole tables, each line
// written by the C library's printf or std::to_chars.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "format/lines.hpp"
#include "io/writer.hpp"
#include "pipeline/pipeline.hpp"
#include "recorder.hpp"
#include "reference_solver.hpp"
#include "solver/listing.hpp"
#include "solver/problem.hpp"

namespace sweep::testing {

// The eleven values as typed, separated by spaces.
inline solver::Problem problem_of(const std::string& values) {
  std::istringstream in(values);
  solver::Problem p;
  in >> p.N >> p.x1 >> p.xn >> p.a1 >> p.a2 >> p.k1 >> p.c1 >> p.k2 >> p.c2 >> p.k3 >> p.c3;
  return p;
}

struct Listed {
  std::string bytes;  // what reached the output
  bool ok = false;    // what solve returned
  int writes = 0;     // writes asked of the output, the failed one too
};

// What Pipeline::solve writes for p with settings s, on an output whose write
// number fail_from and every later one fail (-1: none).
inline Listed listed_by(const solver::Problem& p, const pipeline::Settings& s,
                        int exponent_digits = 2, int fail_from = -1) {
  Recorder sink;
  sink.fail_from = fail_from;
  io::Writer out(sink, io::Writer::Buffer::listing, exponent_digits);
  std::optional<pipeline::Pipeline> prepared = pipeline::Pipeline::prepare(p.N, s);
  if (!prepared) return {};
  pipeline::Progress progress(nullptr, {});
  Listed l;
  l.ok = prepared->solve(p, out, progress);
  l.ok = out.flush() && l.ok;
  l.bytes = sink.bytes;
  l.writes = sink.writes;
  return l;
}

// v as glibc's printf writes it with %.*g (or to_chars' shortest), its
// exponent given at least exponent_digits digits.
inline std::string number_text(double v, int digits, int exponent_digits) {
  // A NaN's sign is written, as glibc's printf writes it, on every host (both
  // builds answer alike); the Windows C library leaves it out.
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  char text[64];
  int length = 0;
  if (digits == format::kShortest) {
    length = static_cast<int>(std::to_chars(text, text + sizeof text, v).ptr - text);
  } else {
    length = std::snprintf(text, sizeof text, "%.*g", digits, v);
  }
  std::string s(text, static_cast<std::size_t>(length));
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  const int exponent = std::atoi(s.c_str() + e + 2);
  char padded[16];
  std::snprintf(padded, sizeof padded, "%0*d", exponent_digits, exponent);
  return s.substr(0, e + 2) + padded;
}

// The listing of p as l asks, from the whole tables: Y[N-1] down to Y[3], or
// for a table Y[3] up to Y[N-1] with the index and x1 + i h; those strictly
// between x1 and xn, or all.
inline std::string reference_listing(const solver::Problem& p, const pipeline::Listing& l,
                                     int exponent_digits = 2) {
  const ReferenceTables t = reference_solve(p);
  const auto N = static_cast<std::size_t>(p.N);
  const double h = (t.Y[N] - t.Y[0]) / static_cast<double>(p.N);
  std::string lines;
  const auto line = [&](std::size_t i) {
    const double y = t.Y[i];
    if (!l.all && !(y > p.x1 && y < p.xn)) return;
    if (l.table) {
      lines += std::to_string(i) + "\t" +
               number_text(p.x1 + static_cast<double>(i) * h, l.digits, exponent_digits) + "\t";
    }
    lines += number_text(y, l.digits, exponent_digits) + "\n";
  };
  if (N < 4) return lines;
  if (l.table) {
    for (std::size_t i = 3; i <= N - 1; ++i)
      line(i);
  } else {
    for (std::size_t i = N - 1; i >= 3; --i)
      line(i);
  }
  return lines;
}

}  // namespace sweep::testing
