#pragma once

#include <array>
#include <cstdint>

namespace sweep::machine {

// A set of the processor cores a thread may run on, as a value, and the binding
// of the calling thread to one of them. A solve on threads takes the set of the
// calling thread before it starts any other, and binds each of its threads to a
// core of its own in it: where the threads are no more than the cores, a thread
// the system moves or puts beside another waits for it, and the others wait for
// that one (README's Performance section has what binding saves).
//   Linux: sched_getaffinity and sched_setaffinity of the calling thread; the
//     current core from sched_getcpu.
//   Windows: the process's affinity mask, SetThreadAffinityMask, and
//     GetCurrentProcessorNumber (cores of the calling thread's processor group).
class Cores {
 public:
  // The most cores a set holds: those numbered 0 to kMost - 1.
  static constexpr unsigned kMost = 1024;

  // No core.
  Cores() = default;

  // The cores the calling thread may run on now (on Windows, those of its
  // process: a thread's own mask cannot be read there); none where the system
  // does not say.
  static Cores of_calling_thread() noexcept;

  // The set of these cores (each below kMost), for tests.
  template <class... Numbers>
  static Cores of(Numbers... numbers) noexcept {
    Cores set;
    (set.add(static_cast<unsigned>(numbers)), ...);
    return set;
  }

  // Cores in the set.
  unsigned count() const noexcept;

  // The number the system gives the index-th core of the set (0: the lowest);
  // index below count().
  unsigned number(unsigned index) const noexcept;

  // The index in the set of the core the calling thread runs on now, or 0 where
  // that core is not in the set or the system does not say.
  unsigned index_of_current() const noexcept;

  // Binds the calling thread to the index-th core of the set, index taken
  // modulo count(); to the whole set with all(). False where the set is empty
  // or the system refuses: the thread then runs where it may as before.
  bool bind(unsigned index) const noexcept;
  bool bind_all() const noexcept;

 private:
  void add(unsigned number) noexcept {
    if (number < kMost) words_[number / 64] |= std::uint64_t{1} << (number % 64);
  }
  bool has(unsigned number) const noexcept {
    return number < kMost && ((words_[number / 64] >> (number % 64)) & 1) != 0;
  }
  // The system's part, in a file a system. Binds the calling thread to the cores of mask, none of
  // them above kMost - 1.
  static bool bind_to(const Cores& mask) noexcept;
  // The number of the core the calling thread runs on now, or -1.
  static int current_number() noexcept;

  std::array<std::uint64_t, kMost / 64> words_{};
};

}  // namespace sweep::machine
