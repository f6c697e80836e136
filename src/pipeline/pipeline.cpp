#include "pipeline/pipeline.hpp"

#include <algorithm>
#include <new>
#include <span>

#include "console/listing.hpp"

namespace sweep::pipeline {

namespace {

// Nodes a segment: as set, but at least 1 and at most N.
std::size_t segment_entries(std::size_t N, const Settings& s) {
  return std::clamp<std::size_t>(s.segment, 1, N);
}

}  // namespace

std::uint64_t Pipeline::bytes_for(std::int32_t N, const Settings& settings) {
  const auto steps = static_cast<std::size_t>(N);
  const std::size_t B = segment_entries(steps, settings);
  return std::uint64_t{solver::segment_count(steps, B)} * sizeof(solver::Node) +
         2 * std::uint64_t{segment_entries(steps, settings)} * sizeof(double);
}

std::optional<Pipeline> Pipeline::prepare(std::int32_t N, const Settings& settings) {
  if (N < 1) return std::nullopt;
  Pipeline p;
  p.N_ = static_cast<std::size_t>(N);
  p.segment_ = segment_entries(p.N_, settings);
  const std::size_t entries = p.segment_;
  p.checkpoints_.reset(new (std::nothrow) solver::Node[solver::segment_count(p.N_, p.segment_)]);
  p.cx_.reset(new (std::nothrow) double[entries]);
  p.dx_.reset(new (std::nothrow) double[entries]);
  if (!p.checkpoints_ || !p.cx_ || !p.dx_) return std::nullopt;
  return p;
}

bool Pipeline::run(const solver::Problem& p, io::Writer& out) {
  solver::solve(p, segment_, {checkpoints_.get(), solver::segment_count(N_, segment_)},
                {cx_.get(), segment_}, {dx_.get(), segment_}, console::Listing(out, p.x1, p.xn));
  return out.ok();
}

}  // namespace sweep::pipeline
