#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace sweep::solver {

// The eight node tables of one run. PX, QX, FX, CX, DX, MX and NX hold N doubles
// each, Y holds N + 1 (nodes 0 to N). Their contents start uninitialised: every
// entry is written before it is read, and a large N should not touch its pages twice.
class NodeTables {
 public:
  // Bytes the tables of N >= 1 steps take: 8 N + 1 doubles, at most 2^37 bytes.
  static constexpr std::uint64_t bytes_for(std::int32_t N) {
    return (8 * static_cast<std::uint64_t>(N) + 1) * sizeof(double);
  }

  // Tables for N >= 1 steps, or nothing when the memory cannot be had.
  static std::optional<NodeTables> allocate(std::int32_t N);

  std::span<double> PX, QX, FX, CX, DX, MX, NX, Y;

 private:
  // Gives the block back as it was had: large ones are aligned to huge pages.
  struct Release {
    bool aligned;
    void operator()(double* block) const;
  };
  std::unique_ptr<double[], Release> storage_;
};

}  // namespace sweep::solver
