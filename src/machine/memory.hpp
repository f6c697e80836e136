#pragma once

#include <cstddef>

namespace sweep::machine {

// Asks the system to back [first, first + bytes), a buffer of some mebibytes
// that is to be written soon, with large pages where it can: a thread that
// first writes a page then waits for the system once each 2 MiB rather than
// each 4 KiB (a run that filled 16 MiB of buffers on 15 cores took 0.94 of its
// time). A hint: where the system cannot or will not, nothing happens.
//   Linux: madvise(MADV_HUGEPAGE) on the whole pages in the range, for the
//     transparent huge pages the kernel gives where they are set to
//     "madvise" or "always".
//   Windows: nothing (large pages there need a privilege users do not hold).
void prefer_large_pages(void* first, std::size_t bytes) noexcept;

}  // namespace sweep::machine
