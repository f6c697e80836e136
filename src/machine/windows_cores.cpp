#include "machine/cores.hpp"

#include <windows.h>

namespace sweep::machine {

// A mask holds a processor group's cores, at most 64 (32 for a 32-bit process):
// the process runs in one group unless it asks for more.

Cores Cores::of_calling_thread() noexcept {
  DWORD_PTR process = 0, system = 0;
  Cores set;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return set;
  for (unsigned number = 0; number < sizeof process * 8; ++number)
    if ((process >> number) & 1) set.add(number);
  return set;
}

bool Cores::bind_to(const Cores& mask) noexcept {
  DWORD_PTR cores = 0;
  for (unsigned number = 0; number < sizeof cores * 8; ++number)
    if (mask.has(number)) cores |= DWORD_PTR{1} << number;
  return cores != 0 && SetThreadAffinityMask(GetCurrentThread(), cores) != 0;
}

int Cores::current_number() noexcept {
  return static_cast<int>(GetCurrentProcessorNumber());
}

}  // namespace sweep::machine
