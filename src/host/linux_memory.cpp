#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "host/memory.hpp"

namespace sweep::host {

void prefer_large_pages(void* first, std::size_t bytes) noexcept {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto size = static_cast<std::uintptr_t>(page);
  const auto begin = reinterpret_cast<std::uintptr_t>(first);
  // Whole pages only: those it shares with its neighbours are not its own to
  // advise on. A refusal leaves the pages as they were.
  const std::uintptr_t from = (begin + size - 1) / size * size, to = (begin + bytes) / size * size;
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace sweep::host
