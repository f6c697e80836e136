// The cost of a listed value's line in the formats other than the first:
// format_line at 17, 12 and 1 digits and the shortest, and a table's line at 6,
// beside std::to_chars and snprintf on the same values; and the envelope a
// picture sums the values up in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "format/lines.hpp"
#include "pipeline/pipeline.hpp"
#include "plot/envelope.hpp"
#include "solver/listing.hpp"
#include "solver/sweep.hpp"
#include "value_sets.hpp"

namespace {

using sweep::format::LineFormat;

constexpr std::int32_t kN = sweep_bench::kRunLinear.N;

// The value sets, by a benchmark's first argument.
enum Set : std::int64_t { kRunLinear, kRunVaried, kMagnitudes, kIntegers, kSets };
const char* const kSetNames[] = {"run-linear", "run-varied", "magnitudes", "integers"};

const std::vector<double>& values(std::int64_t set) {
  static const std::vector<double> sets[kSets] = {
      sweep_bench::run_values(sweep_bench::kRunLinear),
      sweep_bench::run_values(sweep_bench::kRunVaried),
      sweep_bench::drawn(20261101,
                         [](std::mt19937_64& r) {  // 1e-30 to 1e30, every mantissa, either sign
                           const int sign = r() % 2 != 0 ? -1 : 1;
                           return sign * std::pow(10.0, std::uniform_real_distribution<double>(
                                                            -30, 30)(r));
                         }),
      sweep_bench::integers(),
  };
  return sets[set];
}

void per_value(benchmark::State& state, std::size_t count) {
  sweep_bench::per_value(state, count, kSetNames[state.range(0)]);
}

// Each value's line one after the other into a buffer that is reused when full.
template <class Line>
void lines(benchmark::State& state, std::size_t room, Line line) {
  const std::vector<double>& v = values(state.range(0));
  std::vector<char> text(std::size_t{1} << 16);
  for (auto _ : state) {
    char* out = text.data();
    char* const last = text.data() + text.size() - room;
    for (std::size_t i = 0; i < v.size(); ++i) {
      out = line(v[i], i, out);
      if (out > last) out = text.data();
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  per_value(state, v.size());
}

LineFormat format_of(std::int64_t digits) {
  LineFormat f;
  f.digits = static_cast<int>(digits);
  return f;
}

void FormatLine(benchmark::State& state) {
  const LineFormat f = format_of(state.range(1));
  lines(state, sweep::format::line_room(f), [&](double y, std::size_t i, char* out) {
    return sweep::format::format_line(y, i, f, out);
  });
}

void ToChars(benchmark::State& state) {
  const auto digits = static_cast<int>(state.range(1));
  lines(state, 64, [&](double y, std::size_t, char* out) {
    char* const end = digits == sweep::format::kShortest
                          ? std::to_chars(out, out + 32, y).ptr
                          : std::to_chars(out, out + 32, y, std::chars_format::general, digits).ptr;
    *end = '\n';
    return end + 1;
  });
}

void Snprintf(benchmark::State& state) {
  const auto digits = static_cast<int>(state.range(1));
  lines(state, 64, [&](double y, std::size_t, char* out) {
    return out + std::snprintf(out, 64, "%.*g\n", digits == 0 ? 17 : digits, y);
  });
}

// The table's line at 6 digits: index, abscissa x1 + i h, value.
LineFormat table_format() {
  LineFormat f;
  f.table = true;
  f.x1 = -1e9;
  f.h = 2e9 / kN;
  return f;
}

void FormatTableLine(benchmark::State& state) {
  const LineFormat f = table_format();
  lines(state, sweep::format::line_room(f), [&](double y, std::size_t i, char* out) {
    return sweep::format::format_line(y, i, f, out);
  });
}

void SnprintfTableLine(benchmark::State& state) {
  const LineFormat f = table_format();
  lines(state, 96, [&](double y, std::size_t i, char* out) {
    return out + std::snprintf(out, 96, "%zu\t%g\t%g\n", i, f.x1 + static_cast<double>(i) * f.h, y);
  });
}

// A piece of values as a worker formats it, ascending, every value taken.
void FormatLinesPieces(benchmark::State& state) {
  const LineFormat f = state.range(1) < 0 ? table_format() : format_of(state.range(1));
  const std::vector<double>& v = values(state.range(0));
  const std::size_t piece = std::size_t{1} << 14;
  std::vector<char> text(piece * sweep::format::max_line(f) + sweep::format::line_room(f));
  sweep::solver::Selection all;
  all.all = true;
  for (auto _ : state) {
    for (std::size_t at = 0; at < v.size(); at += piece)
      benchmark::DoNotOptimize(
          sweep::format::format_lines(std::span(v.data() + at, std::min(piece, v.size() - at)), at,
                                      sweep::format::Order::ascending, all, f, text.data()));
    benchmark::ClobberMemory();
  }
  per_value(state, v.size());
}

// A picture's envelope of the same values, summed up in pieces of a segment's
// size as the threads that format sum them up, beside the 6-digit lines' cost.
void EnvelopeOfPieces(benchmark::State& state) {
  const std::vector<double>& v = values(state.range(0));
  const std::size_t piece = sweep::pipeline::Settings{}.segment;
  sweep::plot::Envelope envelope(3, v.size());
  for (auto _ : state) {
    envelope.begin({.x1 = -1e9, .xn = 1e9});
    for (std::size_t at = 0; at < v.size(); at += piece)
      envelope.add(std::span(v.data() + at, std::min(piece, v.size() - at)), 3 + at);
    benchmark::DoNotOptimize(envelope.tally().listed);
  }
  per_value(state, v.size());
}

void digits_on_sets(benchmark::internal::Benchmark* b) {
  b->ArgNames({"set", "digits"})->Unit(benchmark::kMillisecond);
  for (std::int64_t set = 0; set < kSets; ++set)
    for (std::int64_t digits : {17, 12, 1, 0})
      b->Args({set, digits});
}

void on_sets(benchmark::internal::Benchmark* b) {
  sweep_bench::on_sets(b, kSets);
}

BENCHMARK(FormatLine)->Apply(digits_on_sets);
BENCHMARK(ToChars)->Apply(digits_on_sets);
BENCHMARK(Snprintf)->Apply(digits_on_sets);
BENCHMARK(FormatTableLine)->Apply(on_sets);
BENCHMARK(SnprintfTableLine)->Apply(on_sets);
BENCHMARK(EnvelopeOfPieces)->Apply(on_sets);
// 17 digits and the table's line (-1).
BENCHMARK(FormatLinesPieces)
    ->ArgNames({"set", "digits"})
    ->Args({kRunLinear, 17})
    ->Args({kRunVaried, 17})
    ->Args({kRunLinear, -1})
    ->Args({kRunVaried, -1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
