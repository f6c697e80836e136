#include "pipeline/parallel.hpp"

#include <cassert>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "console/listing.hpp"
#include "format/general6.hpp"

namespace sweep::pipeline {

namespace {

// Formatted lines into a chunk's text, which has room for them (Plan::chunk_text).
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

}  // namespace

Parallel::Parallel(const Plan& plan, std::span<solver::Node> checkpoints, double* segments,
                   double* values, char* text, io::Output& sink, int exponent_digits)
    : plan_(plan),
      checkpoints_(checkpoints),
      segments_(segments),
      values_(values),
      text_(text),
      sink_(sink),
      exponent_digits_(exponent_digits),
      segment_state_(plan.segment_slots, Segment::chain),
      chunk_state_(plan.chunk_slots, Chunk::free),
      chunk_size_(plan.chunk_slots, 0) {
  assert(plan.workers > 0 && plan.segment_slots > 0 && plan.chunk_slots > 0);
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

bool Parallel::start(const solver::Problem& p) {
  sweep_ = solver::begin(p);
  x1_ = p.x1;
  xn_ = p.xn;
  // Node 2 gives Y[3], the last value: no segment below its own is needed.
  lowest_ = std::min(2 / plan_.segment, plan_.segments - 1);
  try {
    threads_.reserve(plan_.workers + 1);
    threads_.emplace_back([this] { write(); });
    for (std::size_t i = 0; i < plan_.workers; ++i)
      threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    shut_down();
    return false;
  }
  return true;
}

bool Parallel::run(Progress& progress) {
  forward(progress);
  back(progress);
  {
    const std::lock_guard lock(mutex_);
    chain_done_ = true;
  }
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
  workers_wake_.notify_all();
  writer_wakes_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

// The forward pass writes each segment into the ring of segment buffers, which
// the chain owns until the pass ends: the last segments are then there already,
// and the workers start on the ones below them.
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
    for (std::size_t slot = 0; slot < S; ++slot)
      segment_state_[slot] = Segment::free;
    for (std::size_t k = K > S ? K - S : 0; k < K; ++k)
      segment_state_[k % S] = Segment::ready;
    to_compute_ = K > S && K - S > lowest_ ? K - S : lowest_;
  }
  workers_wake_.notify_all();
}

void Parallel::back(Progress& progress) {
  const std::size_t B = plan_.segment, S = plan_.segment_slots, K = plan_.segments;
  const std::size_t N = sweep_.N;
  const std::uint64_t total = 2 * std::uint64_t{N};
  {
    const std::lock_guard lock(mutex_);
    chunk_state_[0] = Chunk::filling;
  }
  double* values = values_;
  bool going = true;
  // After a stop nothing more is stored: the chunk last filled may be a worker's by then.
  const auto offer = [&](double y) {
    if (!going) return;
    values[filling_++] = y;
    if (filling_ == plan_.chunk) {
      std::unique_lock lock(mutex_);
      going = publish(lock, false);
      values = values_ + (published_ % plan_.chunk_slots) * plan_.chunk;
    }
  };
  double next = sweep_.right;
  for (std::size_t k = K; going && k-- > lowest_;) {
    const std::size_t slot = k % S;
    {
      std::unique_lock lock(mutex_);
      chain_wakes_.wait(lock, [&] { return stop_ || segment_state_[slot] == Segment::ready; });
      if (stop_) return;
    }
    const std::size_t size = solver::segment_size(N, B, k);
    next =
        solver::back_substitute_segment(sweep_, k * B, cx(slot, size), dx(slot, size), next, offer);
    {
      const std::lock_guard lock(mutex_);
      segment_state_[slot] = Segment::free;
    }
    workers_wake_.notify_one();
    progress.at(total - k * B, total);
  }
  if (going && filling_ > 0) {
    std::unique_lock lock(mutex_);
    publish(lock, true);
  }
}

// Hands the chunk being filled to the workers and, unless it is the last, takes
// the next slot once it is free. False when the run stops: the chain then
// stores no more values.
bool Parallel::publish(std::unique_lock<std::mutex>& lock, bool last) {
  if (stop_) return false;
  const std::size_t C = plan_.chunk_slots;
  const std::size_t slot = published_ % C;
  chunk_state_[slot] = Chunk::filled;
  chunk_size_[slot] = filling_;
  ++published_;
  filling_ = 0;
  workers_wake_.notify_one();
  if (last) return true;
  const std::size_t next = published_ % C;
  chain_wakes_.wait(lock, [&] { return stop_ || chunk_state_[next] == Chunk::free; });
  if (stop_) return false;
  chunk_state_[next] = Chunk::filling;
  return true;
}

// A worker: formats the next filled chunk, or else recomputes the highest
// segment still to be recomputed whose buffer is free, or else waits.
void Parallel::work() {
  const std::size_t C = plan_.chunk_slots, S = plan_.segment_slots, B = plan_.segment;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stop_) return;
    if (formatted_next_ < published_) {
      const std::size_t seq = formatted_next_++;
      const std::size_t slot = seq % C;
      const std::size_t count = chunk_size_[slot];
      chunk_state_[slot] = Chunk::formatting;
      lock.unlock();
      TextSink text(text_ + slot * plan_.chunk_text, exponent_digits_);
      console::Listing listing(text, x1_, xn_);
      const double* values = values_ + slot * plan_.chunk;
      for (std::size_t i = 0; i < count; ++i)
        listing(values[i]);
      const auto bytes = static_cast<std::size_t>(text.end() - (text_ + slot * plan_.chunk_text));
      lock.lock();
      chunk_size_[slot] = bytes;
      chunk_state_[slot] = Chunk::formatted;
      if (seq == written_) writer_wakes_.notify_one();
      continue;
    }
    if (to_compute_ > lowest_ && segment_state_[(to_compute_ - 1) % S] == Segment::free) {
      const std::size_t k = --to_compute_;
      const std::size_t slot = k % S;
      segment_state_[slot] = Segment::computing;
      lock.unlock();
      const std::size_t size = solver::segment_size(sweep_.N, B, k);
      solver::sweep_segment(sweep_, checkpoints_[k], cx(slot, size), dx(slot, size));
      lock.lock();
      segment_state_[slot] = Segment::ready;
      chain_wakes_.notify_one();
      continue;
    }
    if (chain_done_ && formatted_next_ == published_) return;
    workers_wake_.wait(lock);
  }
}

// The writer: the formatted chunks in the order the chain filled them.
void Parallel::write() {
  const std::size_t C = plan_.chunk_slots;
  std::unique_lock lock(mutex_);
  for (;;) {
    writer_wakes_.wait(lock, [&] {
      return stop_ || (chain_done_ && written_ == published_) ||
             (written_ < published_ && chunk_state_[written_ % C] == Chunk::formatted);
    });
    if (stop_ || written_ == published_) return;
    const std::size_t slot = written_ % C;
    const std::size_t bytes = chunk_size_[slot];
    chunk_state_[slot] = Chunk::writing;
    lock.unlock();
    const bool ok = bytes == 0 || sink_.write({text_ + slot * plan_.chunk_text, bytes});
    lock.lock();
    if (!ok) {
      failed_ = true;
      stop_ = true;
      lock.unlock();
      chain_wakes_.notify_all();
      workers_wake_.notify_all();
      return;
    }
    chunk_state_[slot] = Chunk::free;
    ++written_;
    chain_wakes_.notify_one();
  }
}

}  // namespace sweep::pipeline
