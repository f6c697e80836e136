#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "machine/sync.hpp"

namespace {

using sweep::machine::Condition;
using sweep::machine::Lock;

// Values handed from producer threads to consumer threads through a slot that
// holds one at a time. A lock that let two threads in, or a wait that missed a
// notification or did not give the lock back, loses, repeats or reorders a
// value, or leaves a thread waiting for ever.
struct HandOver {
  const char* name;
  int producers, consumers, values;  // values: each producer's
  // Both sides wait on one condition, and every change wakes every waiter:
  // waking one only could wake a thread of the same side and stop there.
  // Else each side waits on its own, and one is woken at a time.
  bool one_condition;
  bool predicate_wait;  // else the wait in a loop of the caller's
};

std::ostream& operator<<(std::ostream& os, const HandOver& c) {
  return os << c.name;
}

class Channel {
 public:
  explicit Channel(const HandOver& c) : case_(c) {}

  void put(int value) {
    std::unique_lock lock(lock_);
    wait_for(lock, emptied(), [&] { return !full_; });
    slot_ = value;
    full_ = true;
    wake(filled_);
  }

  // False once every value was taken.
  bool take(int& value) {
    const int total = case_.producers * case_.values;
    std::unique_lock lock(lock_);
    wait_for(lock, filled_, [&] { return full_ || taken_ == total; });
    if (!full_) return false;
    value = slot_;
    full_ = false;
    ++taken_;
    wake(emptied());
    // The last value taken: the other consumers wait for one more.
    if (taken_ == total) filled_.notify_all();
    return true;
  }

 private:
  template <class Ready>
  void wait_for(std::unique_lock<Lock>& lock, Condition& c, Ready ready) {
    if (case_.predicate_wait) {
      c.wait(lock, ready);
    } else {
      while (!ready())
        c.wait(lock);
    }
  }
  Condition& emptied() { return case_.one_condition ? filled_ : emptied_; }
  void wake(Condition& c) {
    if (case_.one_condition) {
      c.notify_all();
    } else {
      c.notify_one();
    }
  }

  const HandOver& case_;
  Lock lock_;
  Condition filled_, emptied_;
  bool full_ = false;
  int slot_ = 0;
  int taken_ = 0;
};

class SyncHandOver : public testing::TestWithParam<HandOver> {};

TEST_P(SyncHandOver, EveryValueOnceAndEachProducersInOrder) {
  const HandOver& c = GetParam();
  Channel channel(c);
  std::vector<std::vector<int>> received(static_cast<std::size_t>(c.consumers));
  {
    std::vector<std::jthread> threads;
    for (auto& got : received)
      threads.emplace_back([&channel, &got] {
        for (int v = 0; channel.take(v);)
          got.push_back(v);
      });
    for (int p = 0; p < c.producers; ++p)
      threads.emplace_back([&channel, &c, p] {
        for (int i = 0; i < c.values; ++i)
          channel.put(p * c.values + i);
      });
  }
  std::vector<int> all;
  for (const auto& got : received) {
    // A consumer takes each producer's values in the order they were put.
    for (int p = 0; p < c.producers; ++p) {
      std::vector<int> of_p;
      std::copy_if(got.begin(), got.end(), std::back_inserter(of_p),
                   [&](int v) { return v / c.values == p; });
      EXPECT_TRUE(std::is_sorted(of_p.begin(), of_p.end())) << "producer " << p;
    }
    all.insert(all.end(), got.begin(), got.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int> expected(static_cast<std::size_t>(c.producers * c.values));
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<int>(i);
  EXPECT_EQ(all, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncHandOver,
    testing::Values(HandOver{"OneToOne", 1, 1, 500, false, true},
                    HandOver{"ManyToManyNotifyOne", 4, 3, 500, false, true},
                    HandOver{"ManyToManyNotifyOneLoopWait", 3, 4, 500, false, false},
                    HandOver{"OneConditionNotifyAll", 4, 4, 500, true, true},
                    HandOver{"OneConditionNotifyAllLoopWait", 2, 5, 500, true, false}),
    [](const testing::TestParamInfo<HandOver>& run) { return std::string(run.param.name); });

// Threads that all sleep on one condition, each known to be in its wait, are
// all woken by one notify_all; notify_one, each time, by as many calls as they.
class SyncWakeAll : public testing::TestWithParam<bool> {};

TEST_P(SyncWakeAll, EverySleeperWakes) {
  const bool all_at_once = GetParam();
  constexpr int kSleepers = 6;
  Lock lock;
  Condition gate, counted;
  int asleep = 0, woken = 0;
  bool open = false;
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kSleepers; ++i)
      threads.emplace_back([&] {
        std::unique_lock held(lock);
        ++asleep;
        counted.notify_one();
        // Counted under the lock, which the wait gives up only once asleep.
        gate.wait(held, [&] { return open; });
        ++woken;
      });
    std::unique_lock held(lock);
    counted.wait(held, [&] { return asleep == kSleepers; });
    open = true;
    held.unlock();
    if (all_at_once) {
      gate.notify_all();
    } else {
      for (int i = 0; i < kSleepers; ++i)
        gate.notify_one();
    }
  }
  EXPECT_EQ(woken, kSleepers);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncWakeAll, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& run) {
                           return std::string(run.param ? "NotifyAll" : "NotifyOneEach");
                         });

}  // namespace
