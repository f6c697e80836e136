// The large-page hint on Linux: the kernel is told, for the whole pages of the
// range and no others, and the data stays as it was.

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "machine/memory.hpp"

namespace sweep::machine {
namespace {

// The VmFlags of the mapping of /proc/self/smaps that holds address a.
std::string flags_at(const void* a) {
  const auto at = reinterpret_cast<std::uintptr_t>(a);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0, to = 0;
    if (const std::size_t dash = line.find('-');
        dash != std::string::npos && line.find(' ') > dash &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      from = std::stoull(line.substr(0, dash), nullptr, 16);
      to = std::stoull(line.substr(dash + 1), nullptr, 16);
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

TEST(LargePages, AreAskedForTheWholePagesOfTheRangeOnly) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = std::size_t{8} << 20;
  void* const block =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  char* const first = static_cast<char*>(block);
  std::memset(first, 7, bytes);
  if (madvise(first, page, MADV_HUGEPAGE) != 0) GTEST_SKIP() << "no transparent huge pages here";
  madvise(first, page, MADV_NOHUGEPAGE);
  ASSERT_EQ(flags_at(first + page).find(" hg"), std::string::npos);

  // A range that begins and ends inside pages: those two are left alone.
  prefer_large_pages(first + 100, bytes - 200);
  EXPECT_EQ(flags_at(first).find(" hg"), std::string::npos) << flags_at(first);
  EXPECT_NE(flags_at(first + page).find(" hg"), std::string::npos) << flags_at(first + page);
  EXPECT_NE(flags_at(first + bytes - page - 1).find(" hg"), std::string::npos);
  EXPECT_EQ(flags_at(first + bytes - 1).find(" hg"), std::string::npos);
  for (std::size_t i = 0; i < bytes; i += 4093)
    ASSERT_EQ(first[i], 7) << i;
  // Less than a whole page: nothing, and nothing breaks.
  prefer_large_pages(first + bytes - 50, 20);
  EXPECT_EQ(flags_at(first + bytes - 1).find(" hg"), std::string::npos);
  munmap(block, bytes);
}

}  // namespace
}  // namespace sweep::machine
