#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "machine/memory.hpp"

namespace sweep::machine {

void prefer_large_pages(void* first, std::size_t bytes) noexcept {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto size = static_cast<std::size_t>(page);
  char* const begin = static_cast<char*>(first);
  // Whole pages only: those it shares with its neighbours are not its own to
  // advise on. A refusal leaves the pages as they were.
  const std::size_t head = (size - reinterpret_cast<std::uintptr_t>(begin) % size) % size;
  if (bytes <= head) return;
  const std::size_t whole = (bytes - head) / size * size;
  if (whole > 0) madvise(begin + head, whole, MADV_HUGEPAGE);
}

}  // namespace sweep::machine
