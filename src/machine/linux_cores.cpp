#include <sched.h>

#include "machine/cores.hpp"

namespace sweep::machine {

// cpu_set_t holds CPU_SETSIZE cores, 1024 in glibc: as many as a set.
static_assert(CPU_SETSIZE >= Cores::kMost);

Cores Cores::of_calling_thread() noexcept {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  Cores set;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return set;
  for (unsigned number = 0; number < kMost; ++number)
    if (CPU_ISSET(number, &mask)) set.add(number);
  return set;
}

bool Cores::bind_to(const Cores& mask) noexcept {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  for (unsigned number = 0; number < kMost; ++number)
    if (mask.has(number)) CPU_SET(number, &cpus);
  // Of the calling thread only (0 names it), not of the whole process.
  return sched_setaffinity(0, sizeof cpus, &cpus) == 0;
}

int Cores::current_number() noexcept {
  return sched_getcpu();
}

}  // namespace sweep::machine
