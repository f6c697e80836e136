#include "machine/sync.hpp"

#include <cassert>
#include <condition_variable>
#include <mutex>

namespace sweep::machine {

namespace {

// Tries for the lock before sleeping on it. The threads of a solve hold it for
// a few hundred instructions at a time, and glibc's default mutex sleeps at
// once on contention: a system call each side, each longer than the wait.
constexpr int kTries = 64;

void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// Any thread that does not hold it. glibc's lock of a default mutex allocates
// nothing and gives none of the errors std::mutex::lock would throw for.
void Lock::lock() noexcept {
  for (int i = 0; i < kTries; ++i) {
    if (mutex_.try_lock()) return;
    pause();
  }
  mutex_.lock();
}

// The thread that holds it. Never fails.
void Lock::unlock() noexcept {
  mutex_.unlock();
}

// The thread that holds lock's Lock. The wait is the standard one, on the
// std::mutex inside the Lock, handed over for the wait and back: the caller's
// unique_lock goes on owning the Lock. glibc's wait allocates nothing and,
// without a time limit, returns nothing but success.
void Condition::wait(std::unique_lock<Lock>& lock) noexcept {
  assert(lock.owns_lock());
  std::unique_lock<std::mutex> held(lock.mutex()->mutex_, std::adopt_lock);
  condition_.wait(held);
  held.release();
}

// Any thread. Never fails.
void Condition::notify_one() noexcept {
  condition_.notify_one();
}

// Any thread. Never fails.
void Condition::notify_all() noexcept {
  condition_.notify_all();
}

}  // namespace sweep::machine
