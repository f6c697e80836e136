#include "solver/node_tables.hpp"

#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sweep::solver {

namespace {

// Tables of a large N take one page fault per 4 KiB page on first touch, a large
// part of a run. Such blocks start on a huge-page boundary and are advised to use
// huge pages where the host has them: one fault per 2 MiB.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBlock = kHugePage;

void advise_huge_pages([[maybe_unused]] double* block, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(block, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);  // refused: only slower
#endif
}

}  // namespace

std::optional<NodeTables> NodeTables::allocate(std::int32_t N) {
  if (N < 1) return std::nullopt;
  // Seven tables of N entries and Y of N + 1, in one block that size_t must reach.
  const std::uint64_t block = bytes_for(N);
  if (block > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  const auto bytes = static_cast<std::size_t>(block);
  const std::size_t count = bytes / sizeof(double);
  const bool aligned = bytes >= kLargeBlock;
  NodeTables t;
  t.storage_ = {aligned ? new (std::align_val_t{kHugePage}, std::nothrow) double[count]
                        : new (std::nothrow) double[count],
                Release{aligned}};
  if (!t.storage_) return std::nullopt;
  if (aligned) advise_huge_pages(t.storage_.get(), bytes);

  const auto n = static_cast<std::size_t>(N);
  double* next = t.storage_.get();
  for (std::span<double>* table : {&t.PX, &t.QX, &t.FX, &t.CX, &t.DX, &t.MX, &t.NX}) {
    *table = {next, n};
    next += n;
  }
  t.Y = {next, n + 1};
  return t;
}

void NodeTables::Release::operator()(double* block) const {
  if (aligned)
    ::operator delete[](block, std::align_val_t{kHugePage});
  else
    delete[] block;
}

}  // namespace sweep::solver
