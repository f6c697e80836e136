// The listing's first format, %.6g a line, on values that vary: format_lines by
// each of its paths beside snprintf and std::to_chars, on the same values and
// into the same reused buffer. Run on one core (taskset) for figures that can
// be compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "format/general6.hpp"
#include "value_sets.hpp"

namespace {

using sweep::format::LinesPath;

constexpr std::size_t kValues = sweep_bench::kDrawn;
// Formatted a piece at a time into one buffer, as a worker does.
constexpr std::size_t kPiece = std::size_t{1} << 12;

// The value sets, by a benchmark's argument: the benchmarks' usual run (few
// distinct lines), a run whose values vary, magnitudes 1e-3 to 1e9 of either
// sign, integers of every length up to 2^53, and finite random bit patterns.
enum Set : std::int64_t { kRunLinear, kRunVaried, kMagnitudes, kIntegers, kBits, kSets };
const char* const kSetNames[] = {"run-linear", "run-varied", "magnitudes", "integers", "bits"};

const std::vector<double>& values(std::int64_t set) {
  static const std::vector<double> sets[kSets] = {
      sweep_bench::run_values(sweep_bench::kRunLinear, kValues),
      sweep_bench::run_values(sweep_bench::kRunVaried, kValues),
      sweep_bench::drawn(20261103,
                         [](std::mt19937_64& r) {
                           const double m =
                               std::pow(10.0, std::uniform_real_distribution<double>(-3, 9)(r));
                           return r() % 2 != 0 ? -m : m;
                         }),
      sweep_bench::integers(),
      sweep_bench::drawn(20261104,
                         [](std::mt19937_64& r) {
                           double y = std::numeric_limits<double>::infinity();
                           while (!std::isfinite(y)) {
                             const std::uint64_t bits = r();
                             std::memcpy(&y, &bits, sizeof y);
                           }
                           return y;
                         }),
  };
  return sets[set];
}

// Each piece's lines into the buffer, over again.
template <class Piece>
void pieces(benchmark::State& state, Piece piece) {
  const std::vector<double>& v = values(state.range(0));
  std::vector<char> text(kPiece * sweep::format::kMaxLine + 64);
  for (auto _ : state) {
    for (std::size_t at = 0; at < v.size(); at += kPiece)
      benchmark::DoNotOptimize(
          piece(std::span(v.data() + at, std::min(kPiece, v.size() - at)), text.data()));
    benchmark::ClobberMemory();
  }
  sweep_bench::per_value(state, v.size(), kSetNames[state.range(0)]);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

void Blocks(benchmark::State& state) {
  if (!sweep::format::runs(LinesPath::avx2)) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  pieces(state, [](std::span<const double> piece, char* out) {
    return sweep::format::format_lines_by(LinesPath::avx2, piece, -kInf, kInf, 2, out);
  });
}

void Pairs(benchmark::State& state) {
  pieces(state, [](std::span<const double> piece, char* out) {
    return sweep::format::format_lines_by(LinesPath::sse2, piece, -kInf, kInf, 2, out);
  });
}

void Snprintf(benchmark::State& state) {
  pieces(state, [](std::span<const double> piece, char* out) {
    for (std::size_t i = piece.size(); i-- > 0;)
      out += std::snprintf(out, 32, "%.6g\n", piece[i]);
    return out;
  });
}

void ToChars(benchmark::State& state) {
  pieces(state, [](std::span<const double> piece, char* out) {
    for (std::size_t i = piece.size(); i-- > 0;) {
      out = std::to_chars(out, out + 32, piece[i], std::chars_format::general, 6).ptr;
      *out++ = '\n';
    }
    return out;
  });
}

void on_sets(benchmark::internal::Benchmark* b) {
  sweep_bench::on_sets(b, kSets);
}

BENCHMARK(Blocks)->Apply(on_sets);
BENCHMARK(Pairs)->Apply(on_sets);
BENCHMARK(Snprintf)->Apply(on_sets);
BENCHMARK(ToChars)->Apply(on_sets);

}  // namespace

BENCHMARK_MAIN();
