// The Windows progress line in a process that has no memory left: shown,
// rewritten and ended as anywhere else. A run may show it at any moment of a
// solve that has taken what memory there is; and the line's lock is taken here
// for the first time in the process, as at a run's first show, where a lock
// that the thread library sets up on its first use (MinGW's std::mutex) would
// have to allocate.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

#include "host/windows_console_line.hpp"
#include "io/stream.hpp"

namespace sweep::host {
namespace {

// An Output that keeps what it is given in room of its own: it allocates nothing.
class Kept final : public io::Output {
 public:
  bool write(std::string_view bytes) override {
    if (bytes.size() > room_.size() - size_) return false;
    bytes.copy(room_.data() + size_, bytes.size());
    size_ += bytes.size();
    return true;
  }
  int failure() const override { return 0; }
  std::string_view bytes() const { return {room_.data(), size_}; }

 private:
  std::array<char, 256> room_{};
  std::size_t size_ = 0;
};

// Every block the C runtime's heap still gives, from a GiB down to the
// smallest, taken while this lives; given back, all of it, when it goes.
class AllMemoryTaken {
 public:
  AllMemoryTaken() {
    for (std::size_t size = std::size_t{1} << 30; size >= sizeof(Block);) {
      void* const p = std::malloc(size);
      if (p == nullptr) {
        size /= 2;
        continue;
      }
      taken_ = new (p) Block{taken_};
    }
  }
  AllMemoryTaken(const AllMemoryTaken&) = delete;
  AllMemoryTaken& operator=(const AllMemoryTaken&) = delete;
  ~AllMemoryTaken() {
    while (taken_ != nullptr)
      std::free(std::exchange(taken_, taken_->next));
  }

  // Whether not even a byte can be allocated.
  static bool none_left() {
    void* const p = std::malloc(1);
    std::free(p);
    return p == nullptr;
  }

 private:
  struct Block {
    Block* next;
  };
  Block* taken_ = nullptr;
};

TEST(ConsoleLine, IsShownRewrittenAndEndedWithNoMemoryLeft) {
  Kept err;
  ConsoleLine line(err);
  bool none_left = false, shown = false, rewritten = false, shown_after_end = true, erased = false;
  {
    const AllMemoryTaken taken;
    none_left = AllMemoryTaken::none_left();
    shown = line.show("12 %");
    rewritten = line.show("13 %");
    line.end();  // as the control handler does
    shown_after_end = line.show("14 %");
    erased = line.erase();
  }
  ASSERT_TRUE(none_left) << "memory was left";
  EXPECT_TRUE(shown);
  EXPECT_TRUE(rewritten);
  EXPECT_FALSE(shown_after_end);
  EXPECT_TRUE(erased);
  EXPECT_EQ(err.bytes(), "\r12 %\r13 %\r    \r");
}

}  // namespace
}  // namespace sweep::host
