#pragma once

#include <mutex>

#if !defined(_WIN32)
#include <condition_variable>
#endif

namespace sweep::machine {

// A lock and the conditions threads wait on under it, that cannot fail once
// made: making one allocates nothing, and no call asks the system for
// anything it could refuse. A thread library that sets up its locks and
// conditions on their first use (as MinGW's POSIX threads do) fails
// there when memory runs out, in whatever thread gets there first, by an
// exception no thread can answer well; these never do.
//   Linux: std::mutex and std::condition_variable, which glibc neither
//     allocates for nor fails with, for a default mutex.
//   Windows: a slim reader/writer lock and condition variables of the system
//     (Vista on), one pointer each, that allocate nothing and never fail.

// Exclusive ownership by one thread at a time; BasicLockable, so that
// std::lock_guard and std::unique_lock take it. Not recursive.
class Lock {
 public:
  // Free. Allocates nothing.
  Lock() noexcept = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  // No thread may hold it or wait under it any more.
  ~Lock() = default;

  // Any thread that does not hold it: waits until it is free and takes it.
  // The taker then sees every write made by a thread before it unlocked it.
  void lock() noexcept;

  // The thread that holds it: frees it, waking one thread that waits for it.
  void unlock() noexcept;

 private:
  friend class Condition;
#if defined(_WIN32)
  void* srw_ = nullptr;  // an SRWLOCK: one pointer, all zero when free
#else
  std::mutex mutex_;
#endif
};

// A condition threads wait on, each under a Lock it holds, until another
// thread changes what they wait for under that same lock and notifies them. A
// wait may also end without a notification: wait for a predicate, or check
// what was waited for after each wait.
class Condition {
 public:
  // No thread waits. Allocates nothing.
  Condition() noexcept = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // No thread may wait on it any more.
  ~Condition() = default;

  // The thread that holds lock's Lock: frees it and sleeps, in one step, so
  // that no notification made under the lock after it is missed; it holds
  // the Lock again when this returns.
  void wait(std::unique_lock<Lock>& lock) noexcept;

  // The same until ready(), called under the lock, holds; no wait at all
  // when it holds already.
  template <class Predicate>
  void wait(std::unique_lock<Lock>& lock, Predicate ready) {
    while (!ready())
      wait(lock);
  }

  // Any thread, holding the lock or not: wakes one thread that waits, if any.
  void notify_one() noexcept;

  // Any thread, holding the lock or not: wakes every thread that waits.
  void notify_all() noexcept;

 private:
#if defined(_WIN32)
  void* condition_ = nullptr;  // a CONDITION_VARIABLE: one pointer, all zero when none waits
#else
  std::condition_variable condition_;
#endif
};

}  // namespace sweep::machine
