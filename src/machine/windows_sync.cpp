#include "machine/sync.hpp"

#include <windows.h>

#include <cassert>

namespace sweep::machine {

namespace {

// The system's objects are one pointer each, all zero when unused
// (SRWLOCK_INIT, CONDITION_VARIABLE_INIT): the header keeps them as such a
// pointer, without the system's headers.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) <= alignof(void*));
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*) &&
              alignof(CONDITION_VARIABLE) <= alignof(void*));

PSRWLOCK srw(void*& object) {
  return reinterpret_cast<PSRWLOCK>(&object);
}

PCONDITION_VARIABLE condition(void*& object) {
  return reinterpret_cast<PCONDITION_VARIABLE>(&object);
}

}  // namespace

// Any thread that does not hold it. The slim lock lives in its one pointer:
// nothing is allocated or created, and the call cannot fail.
void Lock::lock() noexcept {
  AcquireSRWLockExclusive(srw(srw_));
}

// The thread that holds it. Cannot fail.
void Lock::unlock() noexcept {
  ReleaseSRWLockExclusive(srw(srw_));
}

// The thread that holds lock's Lock. Without a time limit the system's wait
// fails only by timing out, which it cannot; it allocates nothing.
void Condition::wait(std::unique_lock<Lock>& lock) noexcept {
  assert(lock.owns_lock());
  [[maybe_unused]] const BOOL woken =
      SleepConditionVariableSRW(condition(condition_), srw(lock.mutex()->srw_), INFINITE, 0);
  assert(woken);
}

// Any thread. Cannot fail.
void Condition::notify_one() noexcept {
  WakeConditionVariable(condition(condition_));
}

// Any thread. Cannot fail.
void Condition::notify_all() noexcept {
  WakeAllConditionVariable(condition(condition_));
}

}  // namespace sweep::machine
