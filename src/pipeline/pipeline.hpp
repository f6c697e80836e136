#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "io/writer.hpp"
#include "solver/problem.hpp"
#include "solver/sweep.hpp"

namespace sweep::pipeline {

// How a solve is laid out. The program takes the defaults; tests and benchmarks
// choose small segments and thread counts to reach every path.
struct Settings {
  // Nodes a segment: the forward pass keeps one checkpoint a segment, and the
  // back pass recomputes one segment at a time.
  std::size_t segment = std::size_t{1} << 14;
};

// The storage of one solve and the order of its steps: the checkpoints, had
// right after N is known, so that a run that cannot have them is refused before
// anything else is asked; then the sweep with the listing of its values.
class Pipeline {
 public:
  // Bytes the storage of a solve of N >= 1 steps takes.
  static std::uint64_t bytes_for(std::int32_t N, const Settings& settings = {});

  // Storage for a solve of N >= 1 steps, or nothing when it cannot be had.
  static std::optional<Pipeline> prepare(std::int32_t N, const Settings& settings = {});

  // Solves p (p.N as prepared) and lists each Y[N-1] down to Y[3] that lies
  // strictly between x1 and xn on out, in that order. Returns out.ok().
  bool run(const solver::Problem& p, io::Writer& out);

 private:
  Pipeline() = default;

  std::size_t N_ = 0;
  std::size_t segment_ = 0;
  std::unique_ptr<solver::Node[]> checkpoints_;
  std::unique_ptr<double[]> cx_, dx_;
};

}  // namespace sweep::pipeline
