// The cores on Linux: the set is the kernel's mask of the calling thread, and a
// solve on threads, where it binds them, runs each on a core of its own and
// leaves the calling thread free to run anywhere again.

#include <dirent.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_host.hpp"
#include "machine/cores.hpp"
#include "pipeline/pipeline.hpp"
#include "run.hpp"

namespace sweep {
namespace {

using machine::Cores;

std::vector<unsigned> kernel_mask() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  EXPECT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  std::vector<unsigned> numbers;
  for (unsigned n = 0; n < CPU_SETSIZE; ++n)
    if (CPU_ISSET(n, &mask)) numbers.push_back(n);
  return numbers;
}

std::vector<unsigned> numbers_of(const Cores& set) {
  std::vector<unsigned> numbers;
  for (unsigned i = 0; i < set.count(); ++i)
    numbers.push_back(set.number(i));
  return numbers;
}

TEST(LinuxCores, AreTheKernelsMaskOfTheCallingThread) {
  std::thread([] {
    const std::vector<unsigned> all = kernel_mask();
    const Cores set = Cores::of_calling_thread();
    EXPECT_EQ(numbers_of(set), all);
    // Bound, the thread may run on that core alone; then on all of them again.
    for (unsigned i = 0; i < set.count(); ++i) {
      ASSERT_TRUE(set.bind(i));
      EXPECT_EQ(kernel_mask(), std::vector<unsigned>{all[i]});
    }
    ASSERT_TRUE(set.bind_all());
    EXPECT_EQ(kernel_mask(), all);
    if (all.size() < 2) return;
    // Narrowed to its first and last core by the kernel's own call.
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(all.front(), &two);
    CPU_SET(all.back(), &two);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    EXPECT_EQ(numbers_of(Cores::of_calling_thread()),
              (std::vector<unsigned>{all.front(), all.back()}));
  }).join();
}

// The cores each thread of this process may run on, as /proc says.
std::vector<std::string> allowed_by_thread() {
  std::vector<std::string> allowed;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return allowed;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream status(std::string("/proc/self/task/") + task->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Cpus_allowed_list:", 0) == 0)
        allowed.push_back(line.substr(line.find_first_not_of(" \t", 18)));
  }
  closedir(tasks);
  return allowed;
}

bool one_core(const std::string& list) {
  return list.find_first_of(",-") == std::string::npos;
}

// The program's own settings on this machine's cores: from five on, the chain,
// the writer and each worker are bound to a core of their own while the solve
// runs (seen from the chain, each time it shows how far it is), the bytes are
// those of one thread, and afterwards the calling thread may run anywhere again.
TEST(LinuxCores, BindEachThreadOfASolveToACoreOfItsOwn) {
  const std::vector<unsigned> all = kernel_mask();
  if (all.size() < 5) GTEST_SKIP() << "fewer than five cores here";
  const std::string input = "2000000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n";
  testing::FakeHost alone(input);
  pipeline::Settings one;
  one.workers = 0;
  ASSERT_EQ(run(alone, {.solve = one}), 0);

  testing::FakeHost host(input);
  host.core_count = static_cast<unsigned>(all.size());
  host.progress = true;
  pipeline::Settings settings;
  settings.progress = {.after = std::chrono::seconds(0), .every = std::chrono::seconds(0)};
  std::size_t most_bound = 0;
  bool apart = true;
  host.line.at_show = [&] {
    std::size_t bound = 0;
    std::set<std::string> cores;
    for (const std::string& list : allowed_by_thread()) {
      if (!one_core(list)) continue;
      ++bound;
      apart = cores.insert(list).second && apart;
    }
    most_bound = std::max(most_bound, bound);
  };
  ASSERT_EQ(run(host, {.solve = settings}), 0);
  EXPECT_TRUE(host.out() == alone.out());  // megabytes: not shown when they differ

  pipeline::Settings on_host = settings;
  on_host.cores = host.core_count;
  on_host.max_threads = host.thread_cap;
  const pipeline::Plan plan = pipeline::Plan::for_steps(2000000, on_host);
  ASSERT_TRUE(plan.bound);
  EXPECT_EQ(most_bound, plan.workers + 2);
  EXPECT_TRUE(apart);
  EXPECT_EQ(kernel_mask(), all);
}

}  // namespace
}  // namespace sweep
