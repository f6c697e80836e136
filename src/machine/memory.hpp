#pragma once

#include <cstddef>
#include <cstdint>

namespace sweep::machine {

// What a whole run may take of the machine's memory at any N (peak resident),
// and of it what a solve's checkpoints and segment buffers may take at most
// where the host itself takes little (the Linux host); a host that takes more
// gives its solves less (Host::storage).
inline constexpr std::uint64_t kRunMemory = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kSolveStorage = std::uint64_t{16} << 20;

// Asks the system to back [first, first + bytes), a buffer of some mebibytes
// that is to be written soon, with large pages where it can: a thread that
// first writes a page then waits for the system once each 2 MiB rather than
// each 4 KiB (README's Performance section has what it saves). A hint: where
// the system cannot or will not, nothing happens.
//   Linux: madvise(MADV_HUGEPAGE) on the whole pages in the range, for the
//     transparent huge pages the kernel gives where they are set to
//     "madvise" or "always".
//   Windows: nothing (large pages there need a privilege users do not hold).
void prefer_large_pages(void* first, std::size_t bytes) noexcept;

}  // namespace sweep::machine
