#include "pipeline/parallel.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "console/listing.hpp"
#include "format/general6.hpp"

namespace sweep::pipeline {

namespace {

// Formatted lines into a piece's text, which has room for them (Plan::piece_text).
class TextSink {
 public:
  TextSink(char* first, int exponent_digits) : at_(first), digits_(exponent_digits) {}
  void put(double v) {
    char* last = format::format_general6(v, at_);
    if (digits_ > 2) last = format::pad_exponent(at_, last, digits_);
    at_ = last;
  }
  void put(std::string_view bytes) {
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  char* end() const { return at_; }

 private:
  char* at_;
  int digits_;
};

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

Parallel::Parallel(const Plan& plan, std::span<solver::Node> checkpoints, double* segments,
                   char* text, io::Output& sink, int exponent_digits)
    : plan_(plan),
      checkpoints_(checkpoints),
      segments_(segments),
      text_(text),
      sink_(sink),
      exponent_digits_(exponent_digits) {
  assert(plan.workers > 0 && plan.segment_slots > 0 && plan.pieces > 0);
}

Parallel::~Parallel() {
  shut_down();
}

std::span<double> Parallel::cx(std::size_t slot, std::size_t size) const {
  return {segments_ + slot * 2 * plan_.segment, size};
}

std::span<double> Parallel::dx(std::size_t slot, std::size_t size) const {
  return {segments_ + slot * 2 * plan_.segment + plan_.segment, size};
}

char* Parallel::text(std::size_t slot, std::size_t piece) const {
  return text_ + (slot * plan_.pieces + piece) * plan_.piece_text;
}

std::size_t Parallel::slot_of_listed(std::size_t seq) const {
  return (plan_.segments - 1 - seq) % plan_.segment_slots;
}

bool Parallel::start(const solver::Problem& p) {
  sweep_ = solver::begin(p);
  x1_ = p.x1;
  xn_ = p.xn;
  // Node 2 gives Y[3], the last value: no segment below its own is needed.
  lowest_ = std::min(2 / plan_.segment, plan_.segments - 1);
  // What the threads share is had before any of them starts. Where a thread
  // cannot be started, for want of memory or of the system's resources, the
  // ones started go on alone: a writer and one worker at least.
  try {
    slots_.resize(plan_.segment_slots);
    for (Slot& slot : slots_)
      slot.piece_size.assign(plan_.pieces, kNotFormatted);
    threads_.reserve(plan_.workers + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (start_thread(threads_, [this] { write(); })) {
    for (std::size_t i = 0; i < plan_.workers; ++i)
      if (!start_thread(threads_, [this] { work(); })) break;
  }
  if (threads_.size() >= 2) return true;
  shut_down();
  return false;
}

bool Parallel::run(Progress& progress) {
  forward(progress);
  back(progress);
  {
    const std::lock_guard lock(mutex_);
    chain_done_ = true;
  }
  work_posted_.fetch_add(1, std::memory_order_relaxed);
  workers_wake_.notify_all();
  writer_wakes_.notify_all();
  for (std::thread& t : threads_)
    t.join();
  threads_.clear();
  const std::lock_guard lock(mutex_);
  return !failed_;
}

void Parallel::shut_down() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  chain_wakes_.notify_all();
  work_posted_.fetch_add(1, std::memory_order_relaxed);
  workers_wake_.notify_all();
  writer_wakes_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

// The forward pass writes each segment into the ring, which the chain owns
// until the pass ends: the last segments are then there already, and the
// workers start on the ones below them.
void Parallel::forward(Progress& progress) {
  const std::size_t B = plan_.segment, S = plan_.segment_slots, K = plan_.segments;
  const std::uint64_t total = 2 * std::uint64_t{sweep_.N};
  solver::forward_pass(
      sweep_, B, checkpoints_,
      [&](std::size_t k) {
        return std::pair{cx(k % S, B), dx(k % S, B)};
      },
      [&](std::size_t k) {
        progress.at(std::uint64_t{k * B + solver::segment_size(sweep_.N, B, k)}, total);
      });
  {
    const std::lock_guard lock(mutex_);
    for (Slot& slot : slots_)
      slot.state = State::free;
    for (std::size_t k = K > S ? K - S : 0; k < K; ++k)
      slots_[k % S].state = State::ready;
    to_compute_ = K > S && K - S > lowest_ ? K - S : lowest_;
  }
  work_posted_.fetch_add(1, std::memory_order_relaxed);
  workers_wake_.notify_all();
}

void Parallel::back(Progress& progress) {
  const std::size_t B = plan_.segment, S = plan_.segment_slots, K = plan_.segments;
  const std::size_t N = sweep_.N;
  const std::uint64_t total = 2 * std::uint64_t{N};
  double next = sweep_.right;
  for (std::size_t k = K; k-- > lowest_;) {
    const std::size_t slot = k % S;
    {
      std::unique_lock lock(mutex_);
      chain_wakes_.wait(lock, [&] { return stop_ || slots_[slot].state == State::ready; });
      if (stop_) return;
      slots_[slot].state = State::chain;
    }
    const std::size_t first = k * B, size = solver::segment_size(N, B, k);
    next = solver::back_substitute_in_place(sweep_, first, cx(slot, size), dx(slot, size), next);
    const solver::Offered o = solver::offered_nodes(N, first, size);
    const std::size_t values = o.last - o.low;
    const std::size_t pieces = std::max<std::size_t>(1, (values + plan_.chunk - 1) / plan_.chunk);
    {
      const std::lock_guard lock(mutex_);
      Slot& s = slots_[slot];
      s.state = State::listed;
      s.pieces = pieces;
      std::fill(s.piece_size.begin(), s.piece_size.end(), kNotFormatted);
      ++listed_;
    }
    // One worker: each that takes a piece wakes the next while pieces are left,
    // so the chain makes one call to wake a thread a segment, not one a piece.
    work_posted_.fetch_add(1, std::memory_order_relaxed);
    workers_wake_.notify_one();
    progress.at(total - first, total);
  }
}

// A worker: formats the next piece of a listed segment, or else recomputes the
// highest segment still to be recomputed whose buffer is free, or else waits.
void Parallel::work() {
  const std::size_t S = plan_.segment_slots, B = plan_.segment;
  std::unique_lock lock(mutex_);
  bool looked = false;  // whether it has looked for work since the last it found
  for (;;) {
    if (stop_) return;
    if (format_seq_ < listed_) {
      const std::size_t seq = format_seq_;
      const std::size_t slot = slot_of_listed(seq);
      const std::size_t piece = format_piece_++;
      if (format_piece_ == slots_[slot].pieces) {
        ++format_seq_;
        format_piece_ = 0;
      }
      const bool more = format_seq_ < listed_;
      lock.unlock();
      if (more) workers_wake_.notify_one();
      const std::size_t bytes = format({seq, piece});
      lock.lock();
      slots_[slot].piece_size[piece] = bytes;
      if (seq == write_seq_ && piece == write_piece_) writer_wakes_.notify_one();
      looked = false;
      continue;
    }
    if (to_compute_ > lowest_ && slots_[(to_compute_ - 1) % S].state == State::free) {
      const std::size_t k = --to_compute_;
      const std::size_t slot = k % S;
      slots_[slot].state = State::computing;
      lock.unlock();
      const std::size_t size = solver::segment_size(sweep_.N, B, k);
      solver::sweep_segment(sweep_, checkpoints_[k], cx(slot, size), dx(slot, size));
      lock.lock();
      slots_[slot].state = State::ready;
      chain_wakes_.notify_one();
      looked = false;
      continue;
    }
    if (chain_done_ && format_seq_ == listed_) return;
    // Waking a thread that sleeps takes about as long as a piece of work: look
    // for new work a while first, without the lock, then check once more.
    if (!looked) {
      const unsigned seen = work_posted_.load(std::memory_order_relaxed);
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kLookFor;
      while (work_posted_.load(std::memory_order_relaxed) == seen &&
             std::chrono::steady_clock::now() < until) {
      }
      lock.lock();
      looked = true;
      continue;
    }
    looked = false;
    workers_wake_.wait(lock);
  }
}

// Formats one piece of the values the chain left in the buffer of the seq-th
// segment it listed, in the order computed, into the piece's text; returns its
// length. Piece p holds the values p chunk up to (p + 1) chunk - 1, counted
// from the first one computed.
std::size_t Parallel::format(const Piece& piece) const {
  const std::size_t B = plan_.segment, C = plan_.chunk;
  const std::size_t k = plan_.segments - 1 - piece.seq;
  const std::size_t slot = slot_of_listed(piece.seq);
  const std::size_t first = k * B;
  const solver::Offered o =
      solver::offered_nodes(sweep_.N, first, solver::segment_size(sweep_.N, B, k));
  const std::size_t values = o.last - o.low;
  const std::size_t from = piece.index * C, to = std::min(values, from + C);
  const double* y = dx(slot, B).data();
  char* const start = text(slot, piece.index);
  TextSink lines(start, exponent_digits_);
  console::Listing listing(lines, x1_, xn_);
  for (std::size_t v = from; v < to; ++v)
    listing(y[o.last - 1 - v - first]);
  return static_cast<std::size_t>(lines.end() - start);
}

// The writer: the formatted pieces, in the order the chain listed their
// segments, as many at a time as are formatted one after another (up to
// kGather), so that the system takes them in one call.
void Parallel::write() {
  constexpr std::size_t kGather = 64;
  std::array<std::string_view, kGather> pieces;
  std::unique_lock lock(mutex_);
  for (;;) {
    writer_wakes_.wait(lock, [&] {
      return stop_ || (chain_done_ && write_seq_ == listed_) ||
             (write_seq_ < listed_ &&
              slots_[slot_of_listed(write_seq_)].piece_size[write_piece_] != kNotFormatted);
    });
    if (stop_ || write_seq_ == listed_) return;
    std::size_t count = 0;
    for (std::size_t seq = write_seq_, piece = write_piece_; count < kGather && seq < listed_;) {
      const std::size_t slot = slot_of_listed(seq);
      const std::size_t bytes = slots_[slot].piece_size[piece];
      if (bytes == kNotFormatted) break;
      pieces[count++] = {text(slot, piece), bytes};
      if (++piece == slots_[slot].pieces) {
        ++seq;
        piece = 0;
      }
    }
    lock.unlock();
    const bool ok = sink_.write_pieces({pieces.data(), count});
    lock.lock();
    if (!ok) {
      failed_ = true;
      stop_ = true;
      lock.unlock();
      chain_wakes_.notify_all();
      work_posted_.fetch_add(1, std::memory_order_relaxed);
      workers_wake_.notify_all();
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t slot = slot_of_listed(write_seq_);
      if (++write_piece_ == slots_[slot].pieces) {
        slots_[slot].state = State::free;
        ++write_seq_;
        write_piece_ = 0;
        work_posted_.fetch_add(1, std::memory_order_relaxed);
        workers_wake_.notify_one();
      }
    }
  }
}

}  // namespace sweep::pipeline
