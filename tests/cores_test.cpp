// The cores a thread may run on, as a set, and the binding of the calling
// thread to one of them, on the system itself.

#include "machine/cores.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace sweep::machine {
namespace {

std::vector<unsigned> numbers_of(const Cores& set) {
  std::vector<unsigned> numbers;
  for (unsigned i = 0; i < set.count(); ++i)
    numbers.push_back(set.number(i));
  return numbers;
}

// Runs f on a thread of its own, whose binding dies with it.
template <class F>
void on_a_thread(F f) {
  std::thread t(f);
  t.join();
}

TEST(Cores, AreCountedAndNumberedInOrder) {
  EXPECT_EQ(Cores{}.count(), 0u);
  const Cores set = Cores::of(70, 3, 64, 1023, Cores::kMost, 5000);
  EXPECT_EQ(set.count(), 4u);
  EXPECT_EQ(numbers_of(set), (std::vector<unsigned>{3, 64, 70, 1023}));
  EXPECT_EQ(numbers_of(Cores::of(0, 63)), (std::vector<unsigned>{0, 63}));
}

TEST(Cores, BindTheCallingThreadToEachInTurn) {
  on_a_thread([] {
    const Cores all = Cores::of_calling_thread();
    ASSERT_GE(all.count(), 1u);
    for (unsigned i = 0; i < all.count() + 2; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(all.bind(i));
      // The system moves the thread there before the binding returns.
      EXPECT_EQ(all.index_of_current(), i % all.count());
    }
    EXPECT_TRUE(all.bind_all());
  });
}

// A core the system does not have, or none at all: refused, and the thread
// may run where it ran before.
TEST(Cores, ThatTheSystemRefusesLeaveTheThreadAsItWas) {
  on_a_thread([] {
    const Cores all = Cores::of_calling_thread();
    ASSERT_GE(all.count(), 1u);
    if (numbers_of(all).back() == Cores::kMost - 1) GTEST_SKIP() << "this machine has core 1023";
    EXPECT_FALSE(Cores::of(Cores::kMost - 1).bind(0));
    EXPECT_FALSE(Cores{}.bind(0));
    EXPECT_FALSE(Cores{}.bind_all());
    EXPECT_EQ(numbers_of(Cores::of_calling_thread()), numbers_of(all));
  });
}

}  // namespace
}  // namespace sweep::machine
