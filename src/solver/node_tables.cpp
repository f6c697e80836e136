#include "solver/node_tables.hpp"

#include <limits>
#include <new>

namespace sweep::solver {

namespace {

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
  NodeTables t;
  t.storage_.reset(new (std::nothrow) double[*count]);
  if (!t.storage_) return std::nullopt;

  const auto n = static_cast<std::size_t>(N);
  double* next = t.storage_.get();
  for (std::span<double>* table : {&t.PX, &t.QX, &t.FX, &t.CX, &t.DX, &t.MX, &t.NX}) {
    *table = {next, n};
    next += n;
  }
  t.Y = {next, n + 1};
  return t;
}

}  // namespace sweep::solver
