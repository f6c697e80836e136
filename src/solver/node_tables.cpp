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

// Seven tables of N entries and Y of N + 1, in one block.
std::optional<std::size_t> doubles_for(std::int32_t N) {
  if (N < 1) return std::nullopt;
  const auto n = static_cast<std::uint64_t>(N);
  const std::uint64_t count = 8 * n + 1;  // at most 2^34: no overflow in 64 bits
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(double)) return std::nullopt;
  return static_cast<std::size_t>(count);
}

}  // namespace

std::optional<std::size_t> NodeTables::bytes_for(std::int32_t N) {
  const auto count = doubles_for(N);
  if (!count) return std::nullopt;
  return *count * sizeof(double);
}

std::optional<NodeTables> NodeTables::allocate(std::int32_t N) {
  const auto count = doubles_for(N);
  if (!count) return std::nullopt;
  const std::size_t bytes = *count * sizeof(double);
  const bool aligned = bytes >= kLargeBlock;
  NodeTables t;
  t.storage_ = {aligned ? new (std::align_val_t{kHugePage}, std::nothrow) double[*count]
                        : new (std::nothrow) double[*count],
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
