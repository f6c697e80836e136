#include "machine/memory.hpp"

namespace sweep::machine {

// Large pages on Windows are granted only with the "Lock pages in memory"
// privilege, which a user's console program does not hold.
void prefer_large_pages(void*, std::size_t) noexcept {}

}  // namespace sweep::machine
