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
// after the change. A thread that waits first looks for a wake a while
// without the lock, since waking a thread that sleeps takes about as long as
// a piece of work, then sleeps until woken.
//
// A wake_one goes to one thread only: to one that looks, which claims it (a
// token), or else to one that sleeps. Were every looker to take the lock at
// each wake, all but one would find nothing and go to sleep at once, and the
// next wakes would each cost a system call on the waker's side, often the
// chain's. A looker that claims a wake and finds nothing (another thread got
// there first) looks on until its time is up. Tokens are hints, never the
// state: a stale one costs a look under the lock, a missed one at most the
// rest of the look, after which the thread looks under the lock and sleeps
// only where go() says false, so a change made before it is never missed and
// one made after comes with a wake to a thread that sleeps.
class Signal {
 public:
  // How long a waiting thread looks before it sleeps, by default.
  static constexpr std::chrono::microseconds kLook{50};

  // look: how long a thread that waits looks first; 0 where another thread
  // may need the core more than this one needs to wake soon.
  explicit Signal(std::chrono::microseconds look = kLook) : look_(look) {}

  void wake_one() {
    if (lookers_.load(std::memory_order_relaxed) > 0)
      tokens_.fetch_add(1, std::memory_order_relaxed);
    condition_.notify_one();
  }
  void wake_all() {
    everyone_.fetch_add(1, std::memory_order_relaxed);
    condition_.notify_all();
  }

  // Returns once go() (called with the lock held) says true. On entry and on
  // return the lock is held.
  template <class Go>
  void wait(std::unique_lock<Lock>& lock, Go go) {
    if (go()) return;
    if (look_.count() > 0 && look(lock, go)) return;
    while (!go())
      condition_.wait(lock);
  }

 private:
  // Looks for a wake until the look's time is up, taking the lock only for a
  // wake it claimed; true once go() said so. On entry and on return the lock
  // is held.
  template <class Go>
  bool look(std::unique_lock<Lock>& lock, Go go) {
    const auto until = std::chrono::steady_clock::now() + look_;
    lookers_.fetch_add(1, std::memory_order_relaxed);
    lock.unlock();
    bool found = false;
    for (bool woken = true; woken && !found;) {
      woken = false;
      const unsigned all = everyone_.load(std::memory_order_relaxed);
      while (!woken && std::chrono::steady_clock::now() < until) {
        unsigned t = tokens_.load(std::memory_order_relaxed);
        woken = everyone_.load(std::memory_order_relaxed) != all ||
                (t > 0 && tokens_.compare_exchange_weak(t, t - 1, std::memory_order_relaxed));
        if (!woken) pause();
      }
      lock.lock();
      found = go();
      if (!found && woken) lock.unlock();
    }
    // The last looker to leave drops the tokens nobody claimed: they were for it.
    if (lookers_.fetch_sub(1, std::memory_order_relaxed) == 1)
      tokens_.store(0, std::memory_order_relaxed);
    return found;
  }

  // Tells the processor this is a spin: the other thread of its core runs
  // meanwhile, and the spin's end costs no mispredicted memory order.
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  std::chrono::microseconds look_;
  Condition condition_;
  // For the threads that look without the lock: how many look, the wakes
  // none of them has claimed yet, and the count of wake_all calls.
  std::atomic<unsigned> lookers_{0};
  std::atomic<unsigned> tokens_{0};
  std::atomic<unsigned> everyone_{0};
};

}  // namespace sweep::pipeline
