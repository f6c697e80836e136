#include "pipeline/pipeline.hpp"

#include <algorithm>
#include <new>
#include <span>

#include "format/general6.hpp"
#include "machine/memory.hpp"
#include "pipeline/parallel.hpp"
#include "solver/listing.hpp"

namespace sweep::pipeline {

namespace {

// From this many cores on, the chain, the writer and each worker are bound to a
// core of their own, with one worker fewer than the cores beside the chain:
// bound, no thread waits for a core another took. Below, the worker more that
// leaving the threads unbound allows counts for more (both measured in
// README's Performance section).
constexpr unsigned kBindFrom = 5;

// The most workers the back pass can use. The chain substitutes a segment back
// in a small part of the time a worker takes to recompute one and format its
// values; once the workers keep up with the chain, more only wait, and each
// wait and wake-up they share the lock and the chain's core with costs the
// chain time (README's Performance section has the figures).
constexpr std::size_t kMostUseful = 7;

}  // namespace

std::size_t workers_for(std::size_t N, const Settings& settings) {
  if (N < settings.threshold) return 0;
  if (settings.workers >= 0) return static_cast<std::size_t>(settings.workers);
  // Below kBindFrom the chain has a core of its own, and formats pieces
  // whenever it would wait for a segment; the writer mostly waits on the
  // output, and shares a core with a worker. From two cores up a worker beside
  // the chain pays (bench/compare.py --cores).
  const unsigned n = settings.cores;
  if (n < 2 || settings.max_threads < 2) return 0;
  const unsigned beside = n >= kBindFrom ? 2 : 1;  // the chain, and the writer when bound
  return std::min<std::size_t>({n - beside, settings.max_threads - 1, kMostUseful});
}

namespace {

// Up to this many workers the chain waits for recomputed segments
// (bench/compare.py --cores, 1 to 4 cores); with more, it rarely does, and
// several segments at a time would only make it wait longer for the first.
constexpr std::size_t kMostWorkersTogether = 4;

// Values a piece where the workers are more.
constexpr std::size_t kChunkOfMany = 4096;

}  // namespace

Plan Plan::for_steps(std::size_t N, const Settings& settings) {
  Plan plan;
  plan.listing = settings.listing;
  plan.plot = settings.plot;
  plan.N = N;
  plan.segment = std::clamp<std::size_t>(settings.segment, 1, N);
  plan.segments = solver::segment_count(N, plan.segment);
  plan.workers = workers_for(N, settings);
  if (plan.listing.table) plan.tops = plan.segments;
  // On one thread, two buffers where two segments are recomputed, so that
  // they are recomputed side by side. (Four save a little time, but need
  // twice the storage a run on one thread needs.)
  plan.segment_slots = plan.segments >= 3 ? 2 : 1;
  if (plan.workers > 0) {
    // Few workers format a segment in one piece: every piece costs the
    // threads a hand-over and often a wake-up, and few workers would not
    // format a segment's pieces side by side anyway. Many format
    // a segment's pieces side by side, so that the writer waits the less.
    const std::size_t chunk = settings.chunk > 0                     ? settings.chunk
                              : plan.workers <= kMostWorkersTogether ? plan.segment
                                                                     : kChunkOfMany;
    plan.chunk = std::clamp<std::size_t>(chunk, 1, plan.segment);
    plan.pieces = solver::segment_count(plan.segment, plan.chunk);
    // The formatter may use scratch bytes past the last line. The widest
    // exponent a host writes is the bound of every line.
    format::LineFormat f = plan.listing.line();
    f.exponent_digits = format::kMaxLineExponentDigits;
    const std::size_t line = format::max_line(f);
    plan.piece_text = plan.chunk * line + (format::line_room(f) - line);
    // A segment's buffer is held from its recomputation until its last line is
    // written: room for each worker to recompute two ahead of the chain while
    // as many are formatted and written behind it, as far as settings.storage
    // goes; two at least, one for the chain and one being recomputed. (With
    // room for one ahead only, the chain waits the longer for recomputed
    // segments.)
    const std::uint64_t checkpoints = std::uint64_t{plan.segments} * sizeof(solver::Node) +
                                      std::uint64_t{plan.tops} * sizeof(double);
    const std::uint64_t room = settings.storage > checkpoints ? settings.storage - checkpoints : 0;
    // Where the workers are fewer than the chain could keep busy, each
    // recomputes up to four segments side by side, in little more time than
    // one; more workers recompute one at a time, which the chain keeps up
    // with. A lone worker waits until four are free: it has no time to spare
    // for one at a time, and the buffers come free one after another (on 3
    // and 4 cores that wait costs more than it saves).
    plan.together = plan.workers <= kMostWorkersTogether ? solver::kSideBySide : 1;
    plan.all_together = plan.workers == 1;
    plan.bound = settings.cores >= kBindFrom && plan.workers + 2 <= settings.cores;
    // No more than there are segments: one more would stay empty.
    const std::uint64_t most = std::min<std::uint64_t>(4 * plan.workers + 4, plan.segments);
    plan.segment_slots = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(room / plan.slot_bytes(), 2, std::max<std::uint64_t>(2, most)));
  }
  return plan;
}

std::uint64_t Plan::slot_bytes() const {
  return std::uint64_t{solver::SegmentSlots::doubles(segment, 1)} * sizeof(double) +
         std::uint64_t{pieces} * piece_text;
}

std::uint64_t Plan::bytes() const {
  return std::uint64_t{segments} * sizeof(solver::Node) + std::uint64_t{tops} * sizeof(double) +
         std::uint64_t{segment_slots} * slot_bytes() + (plot ? sizeof(plot::Envelope) : 0);
}

std::uint64_t Pipeline::bytes_for(std::int32_t N, const Settings& settings) {
  return Plan::for_steps(static_cast<std::size_t>(N), settings).bytes();
}

std::uint64_t Pipeline::bytes_alone(std::int32_t N, const Settings& settings) {
  Settings alone = settings;
  alone.workers = 0;
  return bytes_for(N, alone);
}

std::optional<Pipeline> Pipeline::prepare(std::int32_t N, const Settings& settings) {
  if (N < 1) return std::nullopt;
  Pipeline p;
  p.plan_ = Plan::for_steps(static_cast<std::size_t>(N), settings);
  const Plan& plan = p.plan_;
  p.checkpoints_.reset(new (std::nothrow) solver::Node[plan.segments]);
  const std::size_t doubles = solver::SegmentSlots::doubles(plan.segment, plan.segment_slots);
  p.segments_.reset(new (std::nothrow) double[doubles]);
  if (plan.tops > 0) p.tops_.reset(new (std::nothrow) double[plan.tops]);
  // Nodes 3 .. N - 1 are computed.
  if (plan.plot) p.envelope_.reset(new (std::nothrow) plot::Envelope(3, N > 3 ? plan.N - 3 : 0));
  if (!p.checkpoints_ || !p.segments_ || (plan.tops > 0 && !p.tops_) || (plan.plot && !p.envelope_))
    return std::nullopt;
  machine::prefer_large_pages(p.segments_.get(), doubles * sizeof(double));
  if (plan.workers > 0) {
    const std::size_t text_bytes = plan.segment_slots * plan.pieces * plan.piece_text;
    p.text_.reset(new (std::nothrow) char[text_bytes]);
    if (!p.text_) return std::nullopt;
    machine::prefer_large_pages(p.text_.get(), text_bytes);
  }
  return p;
}

bool Pipeline::solve(const solver::Problem& p, io::Writer& out, Progress& progress) {
  if (envelope_) envelope_->begin({.x1 = p.x1, .xn = p.xn, .all = plan_.listing.all});
  if (plan_.workers > 0 && out.exponent_digits() <= format::kMaxLineExponentDigits) {
    if (!out.flush()) return false;  // what out holds goes before the first value
    Parallel parallel(plan_, {checkpoints_.get(), plan_.segments}, slots(), text_.get(),
                      tops_.get(), envelope_.get(), out);
    if (parallel.start(p)) return parallel.solve(progress);
  }
  return solve_alone(p, out, progress);
}

}  // namespace sweep::pipeline

namespace sweep::pipeline {

// As solver::solve runs the back pass, but each segment substituted in place and
// its values then formatted and written a segment at a time, in blocks
// (format::format_lines), as the threads format them. For a table that pass writes
// nothing and keeps the Y entering each segment; a second pass, from the lowest
// segment up, recomputes each segment, substitutes back over it from its kept Y
// (the same bits as the first pass) and writes its rows in ascending order.
// The envelope, where there is one, sums up each segment's values in the first.
bool Pipeline::solve_alone(const solver::Problem& p, io::Writer& out, Progress& progress) {
  const solver::Sweep s = solver::begin(p);
  const std::size_t B = plan_.segment, N = s.N, K = plan_.segments;
  const std::span<solver::Node> checkpoints(checkpoints_.get(), K);
  const solver::SegmentSlots slots = this->slots();
  const std::size_t at_once = std::min(slots.count, solver::kSideBySide);
  const bool table = plan_.listing.table;
  const std::uint64_t total = (table ? 3 : 2) * std::uint64_t{N};
  format::LineFormat f = plan_.listing.line();
  f.exponent_digits = std::min(out.exponent_digits(), format::kMaxLineExponentDigits);
  f.x1 = p.x1;
  f.h = s.h;
  const solver::Selection take{.x1 = p.x1, .xn = p.xn, .all = plan_.listing.all};
  bool going = true;
  const auto step = [&](std::uint64_t done) {
    progress.at(done, total);
    going = going && out.ok();
  };
  solver::forward_pass(
      s, B, checkpoints, [&](std::size_t) { return slots(0); },
      [&](std::size_t k) { step(std::uint64_t{k * B + solver::segment_size(N, B, k)}); });

  // Segment k, in slot `slot`, substituted back from next; its values listed
  // in order where `list` (not in a table's first pass). Returns the last Y.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the segment, then its slot
  const auto substitute = [&](std::size_t k, std::size_t slot, double next, bool list,
                              format::Order order) {
    const std::size_t first = k * B, size = solver::segment_size(N, B, k);
    const double last = solver::back_substitute_in_place(s, first, slots.cx(slot).first(size),
                                                         slots.dx(slot).first(size), next);
    const solver::Offered o = solver::offered_nodes(N, first, size);
    const std::span<const double> values = slots.dx(slot).subspan(o.low - first, o.last - o.low);
    if (list) out.put_lines(values, o.low + 1, order, take, f);
    if (envelope_ && order == format::Order::descending) envelope_->add(values, o.low + 1);
    return last;
  };

  double next = s.right;
  for (std::size_t k = K; going && k-- > 0;) {
    if (!solver::segment_offers(N, B, k)) continue;
    std::size_t count = 1;
    if (k + 1 < K) {  // the forward pass left the last segment in slot 0
      while (count < at_once && count <= k && solver::segment_offers(N, B, k - count))
        ++count;
      solver::recompute_segments(s, B, checkpoints, k, count,
                                 [&](std::size_t j) { return slots(k - j); });
    }
    for (std::size_t slot = 0; going && slot < count; ++slot) {
      if (table) tops_[k - slot] = next;
      next = substitute(k - slot, slot, next, !table, format::Order::descending);
      step(2 * std::uint64_t{N} - (k - slot) * B);
    }
    k -= count - 1;
  }
  if (!table) return going && out.ok();

  for (std::size_t k = 0; going && k < K;) {
    if (!solver::segment_offers(N, B, k)) {
      ++k;
      continue;
    }
    std::size_t count = 1;
    while (count < at_once && k + count < K && solver::segment_offers(N, B, k + count))
      ++count;
    const std::size_t top = k + count - 1;
    solver::recompute_segments(s, B, checkpoints, top, count,
                               [&](std::size_t j) { return slots(j - k); });
    for (std::size_t slot = 0; going && slot < count; ++slot) {
      substitute(k + slot, slot, tops_[k + slot], true, format::Order::ascending);
      step(2 * std::uint64_t{N} + (k + slot) * B + solver::segment_size(N, B, k + slot));
    }
    k += count;
  }
  return going && out.ok();
}

}  // namespace sweep::pipeline
