#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "machine/sync.hpp"

namespace sweep::pipeline {

// The lock the threads of a solve share and the condition they sleep on: the
// one place that names them. The machine's, which cannot fail once made (a
// thread library that sets its mutexes up on their first use could).
using Lock = machine::Lock;
using Condition = machine::Condition;

// How a thread of a solve is woken when its state may let it go on. The state
// itself is under a Lock the waker changes it under; wake_one or wake_all
// after the change. A thread that waits first looks for a change a while
// without the lock, since waking a thread that sleeps takes about as long as
// a piece of work, then sleeps until woken.
class Signal {
 public:
  // How long a waiting thread looks before it sleeps, by default.
  static constexpr std::chrono::microseconds kLook{50};

  // look: how long a thread that waits looks first; 0 where another thread
  // may need the core more than this one needs to wake soon.
  explicit Signal(std::chrono::microseconds look = kLook) : look_(look) {}

  void wake_one() {
    posted_.fetch_add(1, std::memory_order_relaxed);
    condition_.notify_one();
  }
  void wake_all() {
    posted_.fetch_add(1, std::memory_order_relaxed);
    condition_.notify_all();
  }

  // Returns once go() (called with the lock held) says true. On entry and on
  // return the lock is held.
  template <class Go>
  void wait(std::unique_lock<Lock>& lock, Go go) {
    if (go()) return;
    if (look_.count() > 0) {
      const unsigned seen = posted_.load(std::memory_order_relaxed);
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + look_;
      while (posted_.load(std::memory_order_relaxed) == seen &&
             std::chrono::steady_clock::now() < until)
        pause();
      lock.lock();
    }
    while (!go())
      condition_.wait(lock);
  }

 private:
  // Tells the processor this is a spin: the other thread of its core runs
  // meanwhile, and the spin's end costs no mispredicted memory order.
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  std::chrono::microseconds look_;
  Condition condition_;
  // Counts the wakes, for a thread that looks without the lock.
  std::atomic<unsigned> posted_{0};
};

}  // namespace sweep::pipeline
