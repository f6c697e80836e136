// The ring of segment buffers alone, on one thread: its transitions one by one,
// and whole solves driven through it in many orders of the chain, the workers
// and the writer, each of them checked against buffers whose contents are
// tracked, so that a buffer handed out twice or too early shows.

#include "pipeline/ring.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "pipeline/pipeline.hpp"
#include "solver/sweep.hpp"

namespace sweep::pipeline {
namespace {

using Turn = Ring::Turn;
using Work = Ring::Work;

Plan plan_of(std::size_t N, std::size_t segment, std::size_t chunk, std::size_t slots,
             std::size_t workers = 2, std::size_t together = 1, bool all_together = false) {
  Plan plan;
  plan.N = N;
  plan.segment = segment;
  plan.segments = solver::segment_count(N, segment);
  plan.workers = workers;
  plan.segment_slots = slots;
  plan.chunk = chunk;
  plan.pieces = solver::segment_count(segment, chunk);
  plan.piece_text = 1;
  plan.together = together;
  plan.all_together = all_together;
  return plan;
}

// A worker takes the next piece and formats it, and the writer writes it.
void format_and_write_a_piece(Ring& ring) {
  const Work piece = ring.take_work();
  ASSERT_EQ(piece.kind, Work::piece);
  ring.formatted(piece, 1);
  std::array<Ring::Written, 1> into{};
  ASSERT_EQ(ring.writable(into), 1u);
  ring.written(1);
}

// The ring of 10 steps in segments of 2 (segments 0 .. 4, node 2 in segment 1,
// the lowest that gives a value), pieces of one value, two buffers.
TEST(Ring, HandsOutEachStepInTurn) {
  const Plan plan = plan_of(10, 2, 1, 2);
  Ring ring(plan);
  EXPECT_EQ(ring.lowest(), 1u);
  EXPECT_EQ(ring.pieces_of(4), 1u);  // node 8 gives Y[9]; node 9 gives none
  EXPECT_EQ(ring.pieces_of(1), 2u);  // nodes 2 and 3
  ring.forward_done();               // segments 3 and 4 are in the buffers
  EXPECT_EQ(ring.state(ring.slot_of(4)), Ring::State::ready);
  EXPECT_EQ(ring.state(ring.slot_of(3)), Ring::State::ready);
  EXPECT_EQ(ring.take_work().kind, Work::none);  // segment 2's buffer holds segment 4
  EXPECT_EQ(ring.writer_turn(), Turn::wait);
  ASSERT_EQ(ring.chain_turn(), Turn::go);
  EXPECT_EQ(ring.take_for_chain(), 4u);
  EXPECT_EQ(ring.list().workers, 1u);  // not the last
  ASSERT_TRUE(ring.piece_waiting());
  const Work piece = ring.take_work();
  ASSERT_EQ(piece.kind, Work::piece);
  EXPECT_EQ(piece.seq, 0u);
  EXPECT_EQ(piece.index, 0u);
  EXPECT_FALSE(ring.piece_waiting());
  EXPECT_EQ(ring.take_work().kind, Work::none);  // the buffer is listed, not yet written
  EXPECT_TRUE(ring.formatted(piece, 5).writer);  // the writer's next
  ASSERT_EQ(ring.writer_turn(), Turn::go);
  std::array<Ring::Written, 4> into{};
  ASSERT_EQ(ring.writable(into), 1u);
  EXPECT_EQ(into[0].slot, ring.slot_of(4));
  EXPECT_EQ(into[0].bytes, 5u);
  EXPECT_EQ(ring.written(1).workers, 1u);  // the buffer is free
  const Work segment = ring.take_work();
  ASSERT_EQ(segment.kind, Work::segment);
  EXPECT_EQ(segment.k, 2u);
  EXPECT_EQ(ring.take_work().kind, Work::none);  // segment 1's buffer holds segment 3
  ASSERT_EQ(ring.take_for_chain(), 3u);
  EXPECT_EQ(ring.list().workers, 1u);
  EXPECT_EQ(ring.chain_turn(), Turn::wait);  // segment 2 is being computed
  EXPECT_TRUE(ring.computed(segment).chain);
  EXPECT_EQ(ring.chain_turn(), Turn::go);
}

// Whom a change names to wake, in words.
std::string woken(const Ring::Wake& w) {
  std::string who;
  const auto add = [&](const std::string& party) { who += (who.empty() ? "" : ", ") + party; };
  if (w.chain) add("the chain");
  if (w.writer) add("the writer");
  if (w.workers == Ring::Wake::kEveryWorker)
    add("every worker");
  else if (w.workers > 0)
    add(std::to_string(w.workers) + (w.workers == 1 ? " worker" : " workers"));
  return who.empty() ? "nobody" : who;
}

// Each change names whom it lets go on, and no one else: the same ring of 10
// steps in segments of 2, two buffers, through to its end.
TEST(Ring, EachChangeWakesWhomItLetsGoOn) {
  const Plan plan = plan_of(10, 2, 1, 2);
  Ring ring(plan);
  EXPECT_EQ(woken(ring.forward_done()), "nobody");  // both buffers wait for the chain
  ASSERT_EQ(ring.take_for_chain(), 4u);
  EXPECT_EQ(woken(ring.list()), "1 worker");
  ASSERT_EQ(ring.take_for_chain(), 3u);
  EXPECT_EQ(woken(ring.list()), "1 worker");  // three pieces wait: 4's one, 3's two
  const Work first = ring.take_work();
  ASSERT_EQ(first.kind, Work::piece);
  EXPECT_EQ(woken(first.wake), "1 worker");  // two are left
  const Work second = ring.take_piece();
  ASSERT_EQ(second.kind, Work::piece);
  EXPECT_EQ(woken(second.wake), "nobody");  // the chain's: a worker was woken already
  const Work third = ring.take_work();
  ASSERT_EQ(third.kind, Work::piece);
  EXPECT_EQ(woken(third.wake), "nobody");                 // the last
  EXPECT_EQ(woken(ring.formatted(second, 1)), "nobody");  // the writer waits for the first
  EXPECT_EQ(woken(ring.formatted(first, 1)), "the writer");
  std::array<Ring::Written, 4> into{};
  ASSERT_EQ(ring.writable(into), 2u);
  EXPECT_EQ(woken(ring.written(2)), "1 worker");  // segment 4's buffer is free
  EXPECT_EQ(woken(ring.formatted(third, 1)), "the writer");
  ASSERT_EQ(ring.writable(into), 1u);
  EXPECT_EQ(woken(ring.written(1)), "1 worker");  // and segment 3's
  const Work two = ring.take_work();
  ASSERT_EQ(two.kind, Work::segment);
  EXPECT_EQ(two.k, 2u);
  EXPECT_EQ(woken(two.wake), "nobody");
  EXPECT_EQ(woken(ring.computed(two)), "the chain");  // the segment it waits for
  ASSERT_EQ(ring.take_for_chain(), 2u);
  EXPECT_EQ(woken(ring.list()), "1 worker");
  const Work one = ring.take_awaited_segment();
  ASSERT_EQ(one.kind, Work::segment);
  EXPECT_EQ(one.k, 1u);
  EXPECT_EQ(woken(ring.computed(one)), "nobody");  // the chain computed it itself
  ASSERT_EQ(ring.take_for_chain(), 1u);
  EXPECT_EQ(woken(ring.list()), "every worker");  // the lowest: each is to end
  EXPECT_EQ(woken(ring.stop()), "the chain, the writer, every worker");
}

// The chain takes the segment it waits for only when that is the next to
// compute, its buffer is free and no worker has it: ten steps in segments of 2,
// three buffers, two segments recomputed together.
TEST(Ring, TheChainTakesTheSegmentItWaitsForWhenNoWorkerHasIt) {
  const Plan plan = plan_of(10, 2, 1, 3, 1, 2);
  Ring ring(plan);
  ring.forward_done();  // segments 2, 3 and 4 are in the buffers
  EXPECT_EQ(ring.take_awaited_segment().kind, Work::none);  // segment 4 is ready
  for (std::size_t k = 4; k >= 2; --k) {
    ASSERT_EQ(ring.take_for_chain(), k);
    ring.list();
  }
  ASSERT_EQ(ring.chain_turn(), Turn::wait);  // for segment 1, whose buffer holds 4
  EXPECT_EQ(ring.take_awaited_segment().kind, Work::none);
  for (int i = 0; i < 3; ++i)
    format_and_write_a_piece(ring);
  const Work taken = ring.take_awaited_segment();
  ASSERT_EQ(taken.kind, Work::segment);
  EXPECT_EQ(taken.k, 1u);
  EXPECT_EQ(taken.count, 1u);  // segment 1 is the lowest that gives a value
  EXPECT_EQ(ring.take_awaited_segment().kind, Work::none);  // taken already
  EXPECT_EQ(ring.take_work().kind, Work::piece);            // segment 3's second piece
  EXPECT_FALSE(ring.computed(taken).chain);  // the one it waits for, but it computed it itself
  EXPECT_EQ(ring.chain_turn(), Turn::go);
}

// Four at a time, all together: a worker leaves fewer free buffers alone, for
// the chain as for itself, until the four are free; the last segments go as
// many as are left. 40 steps in segments of 4 (segments 0 .. 9, the lowest 0),
// pieces of a segment, five buffers.
TEST(Ring, AllTogetherTakesTheSegmentsOnlyAsManyAtATime) {
  const Plan plan = plan_of(40, 4, 4, 5, 1, 4, true);
  Ring ring(plan);
  ring.forward_done();  // segments 5 .. 9 are in the buffers
  const auto list_and_write = [&](std::size_t k) {
    ASSERT_EQ(ring.take_for_chain(), k);
    ring.list();
    format_and_write_a_piece(ring);
  };
  for (std::size_t k = 9; k >= 7; --k) {
    list_and_write(k);  // the buffers of 4, 3 and 2 come free
    EXPECT_EQ(ring.take_work().kind, Work::none) << k;
  }
  list_and_write(6);
  EXPECT_EQ(ring.take_awaited_segment().kind, Work::none);  // the chain waits for 5
  list_and_write(5);
  ASSERT_EQ(ring.chain_turn(), Turn::wait);
  const Work four = ring.take_awaited_segment();
  ASSERT_EQ(four.kind, Work::segment);
  EXPECT_EQ(four.k, 4u);
  EXPECT_EQ(four.count, 4u);
  ring.computed(four);
  for (std::size_t k = 4; k >= 1; --k)
    list_and_write(k);
  const Work last = ring.take_work();  // segment 0 alone is left
  ASSERT_EQ(last.kind, Work::segment);
  EXPECT_EQ(last.k, 0u);
  EXPECT_EQ(last.count, 1u);
}

// A worker that has taken the awaited segment keeps it from the chain.
TEST(Ring, TheChainLeavesASegmentAWorkerHas) {
  const Plan plan = plan_of(20, 2, 2, 2, 1, 1);
  Ring ring(plan);
  ring.forward_done();  // segments 8 and 9 are in the buffers
  for (std::size_t k = 9; k >= 8; --k) {
    ASSERT_EQ(ring.take_for_chain(), k);
    ring.list();
  }
  for (;;) {  // the listed pieces formatted and written: both buffers come free
    const Work piece = ring.take_work();
    if (piece.kind != Work::piece) {
      ASSERT_EQ(piece.kind, Work::none);
      break;
    }
    ring.formatted(piece, 1);
  }
  std::array<Ring::Written, 8> into{};
  ring.written(ring.writable(into));
  const Work worker = ring.take_work();
  ASSERT_EQ(worker.kind, Work::segment);
  EXPECT_EQ(worker.k, 7u);
  EXPECT_EQ(ring.take_awaited_segment().kind, Work::none);  // the chain waits for 7
  EXPECT_TRUE(ring.computed(worker).chain);                 // and is to be woken
}

// What each party is told once the ring is stopped, at every point of a run.
TEST(Ring, StopEndsEveryPartyWhereverItIs) {
  const Plan plan = plan_of(10, 2, 1, 2);
  for (int at = 0; at <= 6; ++at) {
    SCOPED_TRACE(at);
    Ring ring(plan);
    const auto stop_here = [&](int point) {
      if (point == at) ring.stop();
      return ring.stopped();
    };
    if (!stop_here(0)) ring.forward_done();
    if (!stop_here(1)) ring.take_for_chain();
    if (!stop_here(2)) ring.list();
    Work piece;
    if (!stop_here(3)) piece = ring.take_work();
    if (!stop_here(4)) ring.formatted(piece, 1);
    std::array<Ring::Written, 1> into{};
    if (!stop_here(5)) ring.written(ring.writable(into));
    stop_here(6);
    EXPECT_TRUE(ring.stopped());
    EXPECT_EQ(ring.chain_turn(), Turn::done);
    EXPECT_EQ(ring.take_work().kind, Work::done);
    EXPECT_EQ(ring.writer_turn(), Turn::done);
    EXPECT_FALSE(ring.piece_waiting());
  }
}

// A whole solve through the ring, its parties taking turns in an order the
// seed chooses. A party that finds nothing to do sleeps, as the threads do,
// until a change of the ring names it to be woken: a wake the ring leaves out
// leaves its party asleep, and the run stuck. Each buffer's content is
// tracked: the segment last put there.
class Solve {
 public:
  Solve(const Plan& plan, unsigned seed)
      : plan_(plan),
        ring_(plan),
        random_(seed),
        content_(plan.segment_slots, kNone),
        held_(plan.workers),
        party_(plan.workers + 2, Party::awake) {
    for (std::size_t k = plan.segments; k-- > ring_.lowest();)
      for (std::size_t i = 0; i < ring_.pieces_of(k); ++i)
        expected_.push_back(k * 1000 + i);
    written_whole_.assign(plan.segments, false);
    // The writer and each worker have gone to sleep before the forward pass
    // ends, or not looked yet.
    for (std::size_t i = kWriter; i < party_.size(); ++i)
      if (random_() % 2 == 0) party_[i] = Party::asleep;
  }

  // Runs until every party is done, or stops the ring after stop_after steps.
  // Returns false when a party that is not done sleeps and no party is awake.
  bool run(std::size_t stop_after = ~std::size_t{0}) {
    wake(ring_.forward_done());
    for (std::size_t k = plan_.segments > plan_.segment_slots ? plan_.segments - plan_.segment_slots
                                                              : 0;
         k < plan_.segments; ++k)
      content_[ring_.slot_of(k)] = k;
    for (std::size_t step = 0;; ++step) {
      if (step == stop_after) wake(ring_.stop());
      std::vector<std::size_t> awake;
      for (std::size_t i = 0; i < party_.size(); ++i)
        if (party_[i] == Party::awake) awake.push_back(i);
      if (awake.empty())
        return std::all_of(party_.begin(), party_.end(), [](Party p) { return p == Party::done; });
      const std::size_t i = awake[random_() % awake.size()];
      const Moved m = i == kChain ? chain() : i == kWriter ? writer() : worker(i - kFirstWorker);
      if (m == Moved::waits) party_[i] = Party::asleep;
      if (m == Moved::done) party_[i] = Party::done;
    }
  }

  const std::vector<std::size_t>& written() const { return written_; }
  const std::vector<std::size_t>& expected() const { return expected_; }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  static constexpr std::size_t kChain = 0, kWriter = 1, kFirstWorker = 2;
  enum class Moved { yes, waits, done };
  enum class Party { awake, asleep, done };

  // Wakes whom the ring names: a party that sleeps goes on; one that is awake
  // looks again before it sleeps anyway. The workers woken are any of those
  // that sleep.
  void wake(const Ring::Wake& w) {
    if (w.chain && party_[kChain] == Party::asleep) party_[kChain] = Party::awake;
    if (w.writer && party_[kWriter] == Party::asleep) party_[kWriter] = Party::awake;
    std::vector<std::size_t> asleep;
    for (std::size_t i = kFirstWorker; i < party_.size(); ++i)
      if (party_[i] == Party::asleep) asleep.push_back(i);
    std::shuffle(asleep.begin(), asleep.end(), random_);
    for (std::size_t i = 0; i < asleep.size() && i < w.workers; ++i)
      party_[asleep[i]] = Party::awake;
  }

  // Formats a piece taken: its "bytes" name its segment and index.
  void format(Work& piece) {
    const std::size_t k = ring_.segment_listed(piece.seq);
    EXPECT_EQ(content_[ring_.slot_of(k)], k) << "a piece of a buffer that holds another segment";
    wake(ring_.formatted(piece, k * 1000 + piece.index));
    piece = {};
  }

  // Recomputes a segment taken (and the count - 1 below it): its buffers must
  // hold segments already written whole.
  void recompute(Work& w) {
    EXPECT_LE(w.count, plan_.together);
    for (std::size_t k = w.k; k + w.count > w.k; --k) {
      const std::size_t slot = ring_.slot_of(k);
      const std::size_t before = content_[slot];
      EXPECT_TRUE(before == kNone || written_whole_[before])
          << "segment " << k << " recomputed over segment " << before << " not yet written";
      EXPECT_GE(k, ring_.lowest());
      content_[slot] = k;
    }
    wake(ring_.computed(w));
    w = {};
  }

  Moved chain() {
    if (chain_piece_.kind == Work::piece) {
      format(chain_piece_);
      return Moved::yes;
    }
    if (chain_segment_.kind == Work::segment) {
      EXPECT_EQ(chain_segment_.k, next_for_chain_) << "the chain recomputes another segment";
      recompute(chain_segment_);
      return Moved::yes;
    }
    if (chain_holds_ != kNone) {
      wake(ring_.list());
      chain_holds_ = kNone;
      return Moved::yes;
    }
    const Turn t = ring_.chain_turn();
    if (t == Turn::done) return Moved::done;
    if (t == Turn::wait) {
      // Rather than wait, the chain may recompute the segment it waits for, or
      // format a piece; in some orders it sleeps at once, and the workers go
      // on without it.
      if (random_() % 2 == 0) {
        chain_segment_ = ring_.take_awaited_segment();
        if (chain_segment_.kind == Work::segment) return Moved::yes;
        chain_piece_ = ring_.take_piece();
        if (chain_piece_.kind == Work::piece) return Moved::yes;
      }
      return Moved::waits;
    }
    const std::size_t k = ring_.take_for_chain();
    EXPECT_EQ(k, next_for_chain_) << "the chain's segments go down one by one";
    EXPECT_EQ(content_[ring_.slot_of(k)], k) << "the chain is handed a buffer of another segment";
    --next_for_chain_;
    chain_holds_ = k;
    return Moved::yes;
  }

  Moved worker(std::size_t i) {
    Work& w = held_[i];
    if (w.kind == Work::piece) {
      format(w);
      return Moved::yes;
    }
    if (w.kind == Work::segment) {
      recompute(w);
      return Moved::yes;
    }
    w = ring_.take_work();
    if (w.kind == Work::done) return Moved::done;
    if (w.kind == Work::none) return Moved::waits;
    wake(w.wake);
    return Moved::yes;
  }

  Moved writer() {
    const Turn t = ring_.writer_turn();
    if (t != Turn::go) return t == Turn::done ? Moved::done : Moved::waits;
    std::array<Ring::Written, 3> into{};
    const std::size_t count = ring_.writable(std::span(into).first(1 + random_() % into.size()));
    EXPECT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t k = into[i].bytes / 1000;
      EXPECT_EQ(content_[into[i].slot], k) << "a piece written from another segment's buffer";
      written_.push_back(into[i].bytes);
      if (into[i].piece + 1 == ring_.pieces_of(k)) written_whole_[k] = true;
    }
    wake(ring_.written(count));
    return Moved::yes;
  }

  const Plan& plan_;
  Ring ring_;
  std::mt19937 random_;
  std::vector<std::size_t> content_;
  std::vector<Work> held_;
  std::vector<Party> party_;  // the chain, the writer, then the workers
  std::vector<bool> written_whole_;
  std::vector<std::size_t> written_, expected_;
  std::size_t chain_holds_ = kNone;
  Work chain_piece_, chain_segment_;
  std::size_t next_for_chain_ = plan_.segments - 1;
};

TEST(Ring, EveryOrderOfThePartiesWritesEveryPieceOnce) {
  const struct {
    std::size_t N, segment, chunk, slots, workers, together = 1;
    bool all_together = false;
  } layouts[] = {
      {10, 2, 1, 2, 1},
      {10, 2, 1, 2, 3},
      {100, 7, 3, 2, 2},
      {100, 7, 3, 5, 4},
      {100, 7, 100, 3, 1},
      {1, 1, 1, 2, 1},
      {3, 1, 1, 2, 2},
      {4, 3, 2, 2, 1},
      {1000, 998, 5, 2, 2},
      {1000, 499, 7, 2, 3},
      {1000, 10, 4, 30, 6},
      {200, 9, 2, 40, 2},
      {100, 7, 3, 5, 2, 2},
      {100, 7, 3, 8, 3, 4},
      {100, 7, 3, 3, 2, 4},        // fewer buffers than go together
      {100, 7, 3, 8, 1, 4, true},  // the lone worker's four at a time
      {100, 7, 3, 3, 1, 4, true},  // all three buffers at a time
      {100, 7, 3, 6, 2, 4, true},  // 14 segments: the last ones fewer than four
      {30, 2, 1, 9, 1, 4, true},   // the lowest, 1, among the last ones
      {1000, 10, 4, 12, 3, 4, true},
  };
  for (const auto& l : layouts) {
    const Plan plan =
        plan_of(l.N, l.segment, l.chunk, l.slots, l.workers, l.together, l.all_together);
    for (unsigned seed = 0; seed < 50; ++seed) {
      SCOPED_TRACE("N " + std::to_string(l.N) + ", segment " + std::to_string(l.segment) +
                   ", chunk " + std::to_string(l.chunk) + ", " + std::to_string(l.slots) +
                   " buffers, " + std::to_string(l.workers) + " workers, " +
                   std::to_string(l.together) + (l.all_together ? " all" : "") +
                   " together, seed " + std::to_string(seed));
      Solve solve(plan, seed);
      ASSERT_TRUE(solve.run()) << "a party sleeps that nobody wakes";
      ASSERT_EQ(solve.written(), solve.expected());
    }
  }
}

// Stopped at any step, every party is done soon after, whatever it held, and
// what was written is the start of the whole.
TEST(Ring, AStopAtAnyStepEndsEveryParty) {
  const Plan plan = plan_of(100, 7, 3, 4, 3, 2);
  for (std::size_t at = 0; at < 120; at += 3) {
    SCOPED_TRACE(at);
    Solve solve(plan, static_cast<unsigned>(at));
    ASSERT_TRUE(solve.run(at));
    const std::vector<std::size_t>& w = solve.written();
    ASSERT_LE(w.size(), solve.expected().size());
    EXPECT_TRUE(std::equal(w.begin(), w.end(), solve.expected().begin()));
  }
}

}  // namespace
}  // namespace sweep::pipeline
