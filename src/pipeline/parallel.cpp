#include "pipeline/parallel.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "format/general6.hpp"

namespace sweep::pipeline {

namespace {

// Starts a thread that runs f, when it can be started.
template <class F>
bool start_thread(std::vector<std::thread>& threads, F f) {
  try {
    threads.emplace_back(f);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

Parallel::Parallel(const Plan& plan, std::span<solver::Node> checkpoints,
                   solver::SegmentSlots slots, char* text, double* tops, plot::Envelope* envelope,
                   io::Writer& out)
    : plan_(plan),
      checkpoints_(checkpoints),
      slots_(slots),
      text_(text),
      tops_(tops),
      envelope_(envelope),
      sink_(out.output()),
      exponent_digits_(out.exponent_digits()) {
  assert(plan.workers > 0 && plan.segment_slots > 0 && plan.pieces > 0);
  assert(slots.count == plan.segment_slots && slots.size == plan.segment);
  assert(!plan.listing.table || tops != nullptr);
}

Parallel::~Parallel() {
  end(true);
}

std::pair<std::span<double>, std::span<double>> Parallel::buffers(std::size_t k) const {
  return slots_(k % slots_.count);
}

char* Parallel::text(std::size_t slot, std::size_t piece) const {
  return text_ + (slot * plan_.pieces + piece) * plan_.piece_text;
}

bool Parallel::start(const solver::Problem& p) {
  sweep_ = solver::begin(p);
  x1_ = p.x1;
  xn_ = p.xn;
  line_ = plan_.listing.line();
  line_.exponent_digits = exponent_digits_;
  line_.x1 = p.x1;
  line_.h = sweep_.h;
  take_ = {.x1 = p.x1, .xn = p.xn, .all = plan_.listing.all};
  // What the threads share is had before any of them starts. Where a thread
  // cannot be started, for want of memory or of the system's resources, the
  // ones started go on alone: a writer and one worker at least.
  try {
    ring_.emplace(plan_);
    if (plan_.listing.table) ascent_.emplace(plan_, ring_->lowest());
    // The lock is taken once here: a thread library that sets it up on its
    // first use then fails here, not in a thread.
    const std::lock_guard held(lock_);
    threads_.reserve(plan_.workers + 1);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::system_error&) {
    return false;
  }
  if (plan_.bound) {
    cores_ = machine::Cores::of_calling_thread();
    first_core_ = cores_.index_of_current();
  }
  const bool table = plan_.listing.table;
  if (start_thread(threads_, [this, table] {
        bind(1);
        if (table) {
          write(*ascent_);
        } else {
          write(*ring_);
        }
      })) {
    for (std::size_t i = 0; i < plan_.workers; ++i)
      if (!start_thread(threads_, [this, i, table] {
            bind(2 + i);
            work();
            if (table) climb(nullptr);
          }))
        break;
  }
  if (threads_.size() >= 2) return true;
  end(true);
  return false;
}

bool Parallel::solve(Progress& progress) {
  bind(0);
  chain(progress);
  if (plan_.listing.table) {
    Ring::Wake begun;
    {
      const std::lock_guard held(lock_);
      begun = ascent_->begin();
    }
    wake(begun);
    climb(&progress);
  }
  end(false);
  if (plan_.bound) cores_.bind_all();
  const std::lock_guard held(lock_);
  return !failed_;
}

void Parallel::end(bool stop) {
  if (stop) {
    {
      const std::lock_guard held(lock_);
      if (ring_) ring_->stop();
      if (ascent_) ascent_->stop();
    }
    chain_wakes_.wake_all();
  }
  workers_wake_.wake_all();
  writer_wakes_.wake_all();
  for (std::thread& t : threads_)
    t.join();
  threads_.clear();
}

void Parallel::bind(std::size_t thread) const {
  // Where the system refuses, the thread runs wherever it may: the same bytes.
  if (plan_.bound) cores_.bind(first_core_ + static_cast<unsigned>(thread));
}

// The chain: the forward pass writes each segment into the ring, which the
// chain owns until the pass ends (the top segments are then there already);
// then the back substitution over each segment as the ring hands it over,
// until the ring says the chain is done or stopped.
void Parallel::chain(Progress& progress) {
  const std::size_t B = plan_.segment, S = plan_.segment_slots, N = sweep_.N;
  const std::size_t K = plan_.segments;
  const std::uint64_t total = (plan_.listing.table ? 3 : 2) * std::uint64_t{N};
  // Only the top S segments stay in the ring; the ones below go through the
  // top segment's buffer, which stays in the chain's cache, rather than
  // through every buffer of the ring in turn.
  solver::forward_pass(
      sweep_, B, checkpoints_,
      [this, S, K](std::size_t k) { return buffers(k + S < K ? K - 1 : k); },
      [&](std::size_t k) {
        progress.at(std::uint64_t{k * B + solver::segment_size(N, B, k)}, total);
      });
  Ring::Wake woken;
  {
    const std::lock_guard held(lock_);
    woken = ring_->forward_done();
  }
  wake(woken);

  double next = sweep_.right;
  for (;;) {
    std::size_t k = 0;
    {
      std::unique_lock held(lock_);
      // Rather than wait, the chain recomputes the segment it waits for, when
      // no worker has taken it, or else formats a piece; then it looks again.
      while (ring_->chain_turn() == Ring::Turn::wait) {
        Ring::Work w = ring_->take_awaited_segment();
        if (w.kind == Ring::Work::none) w = ring_->take_piece();
        if (w.kind == Ring::Work::none) break;
        perform(held, w);
      }
      chain_wakes_.wait(held, [&] { return ring_->chain_turn() != Ring::Turn::wait; });
      if (ring_->chain_turn() == Ring::Turn::done) return;  // the lowest listed, or stopped
      k = ring_->take_for_chain();
    }
    const std::size_t slot = k % S, first = k * B, size = solver::segment_size(N, B, k);
    if (tops_ != nullptr) tops_[k] = next;
    next = solver::back_substitute_in_place(sweep_, first, slots_.cx(slot).first(size),
                                            slots_.dx(slot).first(size), next);
    {
      const std::lock_guard held(lock_);
      woken = ring_->list();
    }
    wake(woken);
    progress.at(total - first, total);
  }
}

// A worker: formats the next piece of a listed segment, or else recomputes the
// highest segment still to be recomputed whose buffer is free, or else waits.
void Parallel::work() {
  std::unique_lock held(lock_);
  for (;;) {
    Ring::Work w;
    workers_wake_.wait(held, [&] { return (w = ring_->take_work()).kind != Ring::Work::none; });
    if (w.kind == Ring::Work::done) return;
    perform(held, w);
  }
}

void Parallel::perform(std::unique_lock<Lock>& held, const Ring::Work& w) {
  held.unlock();
  wake(w.wake);
  std::size_t bytes = 0;
  if (w.kind == Ring::Work::piece)
    bytes = format(w);
  else
    recompute(w);
  held.lock();
  wake_unlocked(held,
                w.kind == Ring::Work::piece ? ring_->formatted(w, bytes) : ring_->computed(w));
}

void Parallel::wake_unlocked(std::unique_lock<Lock>& held, const Ring::Wake& w) {
  if (!w.chain && !w.writer && w.workers == 0) return;
  held.unlock();
  wake(w);
  held.lock();
}

void Parallel::wake(const Ring::Wake& w) {
  if (w.chain) chain_wakes_.wake_one();
  if (w.writer) writer_wakes_.wake_one();
  if (w.workers == Ring::Wake::kEveryWorker) {
    workers_wake_.wake_all();
    return;
  }
  for (std::size_t i = 0; i < w.workers; ++i)
    workers_wake_.wake_one();
}

// Recomputes the segments the ring handed out into their buffers: segment k
// and the count - 1 below it, side by side.
void Parallel::recompute(const Ring::Work& segment) const {
  solver::recompute_segments(sweep_, plan_.segment, checkpoints_, segment.k, segment.count,
                             [this](std::size_t k) { return buffers(k); });
}

// Formats one piece of the values the chain left in the buffer of the seq-th
// segment it listed into the piece's text. Piece p holds the values p chunk up
// to (p + 1) chunk - 1, counted from the first one computed; the chain left
// Y[j + 1] over DX[j].
std::size_t Parallel::format(const Ring::Work& piece) {
  const std::size_t B = plan_.segment, C = plan_.chunk, N = sweep_.N;
  const std::size_t k = plan_.segments - 1 - piece.seq, slot = k % plan_.segment_slots;
  const std::size_t first = k * B;
  const solver::Offered o = solver::offered_nodes(N, first, solver::segment_size(N, B, k));
  const std::size_t values = o.last - o.low;
  const std::size_t from = piece.index * C, to = std::min(values, from + C);
  const std::span<const double> y = slots_.dx(slot).subspan(o.last - to - first, to - from);
  gather(y, o.last - to + 1);
  char* const start = text(slot, piece.index);
  if (plan_.listing.first_form())
    return static_cast<std::size_t>(format::format_lines(y, x1_, xn_, exponent_digits_, start) -
                                    start);
  return static_cast<std::size_t>(
      format::format_lines(y, o.last - to + 1, format::Order::descending, take_, line_, start) -
      start);
}

void Parallel::gather(std::span<const double> values, std::size_t node) {
  if (envelope_ == nullptr) return;
  // The columns of a piece are few: a window of them on the stack, and the
  // lock taken once a window.
  constexpr std::size_t kWindow = 32;
  const plot::Grid& grid = envelope_->grid();
  while (!values.empty()) {
    std::array<plot::Column, kWindow> window{};
    plot::Tally tally;
    const std::size_t column = grid.column(node);
    const std::size_t done = plot::summarise(grid, values, node, envelope_->takes(), window, tally);
    const std::size_t columns = grid.column(node + done - 1) - column + 1;
    {
      const std::lock_guard held(envelope_lock_);
      envelope_->merge(column, std::span(window).first(columns), tally);
    }
    values = values.subspan(done);
    node += done;
  }
}

// The writer: the formatted texts that queue (the ring's pieces, or a table's
// segments in its second pass) gives, in its order, as many at a time as are
// formatted one after another (up to kGather), so that the system takes them
// in one call. A failed write stops both passes.
template <class Queue>
void Parallel::write(Queue& queue) {
  constexpr std::size_t kGather = 64;
  std::array<Ring::Written, kGather> written;
  std::array<std::string_view, kGather> texts;
  std::unique_lock held(lock_);
  for (;;) {
    writer_wakes_.wait(held, [&] { return queue.writer_turn() != Ring::Turn::wait; });
    if (queue.writer_turn() == Ring::Turn::done) return;
    const std::size_t count = queue.writable(written);
    held.unlock();
    for (std::size_t i = 0; i < count; ++i)
      texts[i] = {text(written[i].slot, written[i].piece), written[i].bytes};
    const bool ok = sink_.write_pieces({texts.data(), count});
    held.lock();
    if (!ok) {
      failed_ = true;
      Ring::Wake stopped = ring_->stop();
      if (ascent_) stopped = ascent_->stop();
      held.unlock();
      wake(stopped);
      return;
    }
    wake_unlocked(held, queue.written(count));
  }
}

// A taker of a table's second pass: the next segments the ascent gives, until
// it gives none more. The calling thread says how far the solve is after each.
void Parallel::climb(Progress* progress) {
  const std::size_t B = plan_.segment, N = sweep_.N;
  const std::uint64_t total = 3 * std::uint64_t{N};
  std::array<std::size_t, solver::kSideBySide> bytes{};
  std::unique_lock held(lock_);
  for (;;) {
    Ascent::Take t;
    workers_wake_.wait(held, [&] { return (t = ascent_->take()).kind != Ascent::Take::none; });
    if (t.kind == Ascent::Take::done) return;
    held.unlock();
    wake(t.wake);
    rows(t, std::span(bytes).first(t.count));
    held.lock();
    Ring::Wake woken;
    for (std::size_t i = 0; i < t.count; ++i) {
      const Ring::Wake w = ascent_->formatted(t.k + i, bytes[i]);
      woken.writer = woken.writer || w.writer;
    }
    held.unlock();
    wake(woken);
    if (progress != nullptr)
      progress->at(2 * std::uint64_t{N} + std::min<std::uint64_t>(N, (t.k + t.count) * B), total);
    held.lock();
  }
}

void Parallel::rows(const Ascent::Take& t, std::span<std::size_t> bytes) {
  const std::size_t B = plan_.segment, N = sweep_.N;
  assert(t.count >= 1 && t.count <= solver::kSideBySide && bytes.size() == t.count);
  solver::recompute_segments(sweep_, B, checkpoints_, t.k + t.count - 1, t.count,
                             [this](std::size_t k) { return buffers(k); });
  for (std::size_t i = 0; i < t.count; ++i) {
    const std::size_t k = t.k + i, slot = k % slots_.count;
    const std::size_t first = k * B, size = solver::segment_size(N, B, k);
    const std::span<double> dx = slots_.dx(slot).first(size);
    solver::back_substitute_in_place(sweep_, first, slots_.cx(slot).first(size), dx, tops_[k]);
    const solver::Offered o = solver::offered_nodes(N, first, size);
    const std::span<const double> values = dx.subspan(o.low - first, o.last - o.low);
    gather(values, o.low + 1);
    char* const start = text(slot, 0);
    bytes[i] = static_cast<std::size_t>(
        format::format_lines(values, o.low + 1, format::Order::ascending, take_, line_, start) -
        start);
  }
}

}  // namespace sweep::pipeline
