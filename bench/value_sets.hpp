// The values the formatting benchmarks run on: those a run lists, and drawn
// ones, made once by a set's number, a benchmark's first argument.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/pipeline.hpp"
#include "solver/listing.hpp"
#include "solver/sweep.hpp"

namespace sweep_bench {

// The benchmarks' usual run, which lists the same line nearly every time, and
// one whose values vary, at 10^7 steps.
inline constexpr sweep::solver::Problem kRunLinear{10000000, -1e9, 1e9, 1, 1, 0, 0.1, 0, 0, 0, 1};
inline constexpr sweep::solver::Problem kRunVaried{10000000, -1e9, 1e9, 1, 1,   0,
                                                   0.1,      0,    0,   1, 1e-6};

// Drawn sets hold this many values.
inline constexpr std::size_t kDrawn = std::size_t{1} << 20;

// The first `most` values a run lists of p, in the order it lists them.
inline std::vector<double> run_values(const sweep::solver::Problem& p,
                                      std::size_t most = SIZE_MAX) {
  const std::size_t B = sweep::pipeline::Settings{}.segment;
  std::vector<sweep::solver::Node> checkpoints(
      sweep::solver::segment_count(static_cast<std::size_t>(p.N), B));
  std::vector<double> buffer(sweep::solver::SegmentSlots::doubles(B, 1));
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(p.N));
  sweep::solver::solve(p, B, checkpoints, sweep::solver::SegmentSlots{buffer.data(), B, 1},
                       [&](double y) {
                         if (v.size() < most && sweep::solver::listed(y, p.x1, p.xn))
                           v.push_back(y);
                       });
  return v;
}

// kDrawn values, each draw(random) of a generator seeded with seed.
template <class Draw>
std::vector<double> drawn(std::uint64_t seed, Draw draw) {
  std::mt19937_64 random(seed);
  std::vector<double> v(kDrawn);
  for (double& y : v)
    y = draw(random);
  return v;
}

// Integers 1 to 2^53, of every length.
inline std::vector<double> integers() {
  return drawn(20261102,
               [](std::mt19937_64& r) { return static_cast<double>((r() >> 11) >> (r() % 53)); });
}

// A benchmark on each of `sets` value sets, timed in milliseconds.
inline void on_sets(benchmark::internal::Benchmark* b, std::int64_t sets) {
  b->ArgNames({"set"})->Unit(benchmark::kMillisecond);
  for (std::int64_t set = 0; set < sets; ++set)
    b->Args({set});
}

// A value's time, and the set's name as the label.
inline void per_value(benchmark::State& state, std::size_t count, const char* name) {
  state.counters["per_value"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.SetLabel(name);
}

}  // namespace sweep_bench
