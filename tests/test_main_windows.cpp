// The test programs' entry point on Windows: GoogleTest's own, once a thread
// GoogleTest starts has started.
//
// GoogleTest on Windows watches each thread that uses its per-thread state (a
// trace, the reporter of results) from a thread of its own, which it starts at
// that first use and which waits for the thread to end. Under wine, a process
// that ends while a thread of it is still starting may crash after its last
// line: a program that starts a thread and returns at once crashed so in 18 of
// 3000 runs, and a test of a millisecond ends its process as soon. So the main
// thread's watcher is started here, and the tests run once it has started.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <atomic>

namespace {

// The threads that have started in this process, each counted as the system
// attaches it to the program, before the thread's own function runs.
std::atomic<unsigned> started{0};

void NTAPI on_thread(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
  if (reason == DLL_THREAD_ATTACH) started.fetch_add(1, std::memory_order_relaxed);
}

// The threads of this process besides the one that asks.
unsigned other_threads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  unsigned count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count > 0 ? count - 1 : 0;
}

}  // namespace

// The C runtime calls the callbacks of the .CRT$XL* sections as each thread
// of the program starts and ends.
extern "C" __attribute__((section(".CRT$XLF"), used))
const PIMAGE_TLS_CALLBACK sweep_test_on_thread = on_thread;

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  {
    // The main thread's first trace starts its watcher.
    const testing::ScopedTrace first(__FILE__, __LINE__, "");
  }
  // Until every other thread has started; ten seconds at most, so that a
  // thread the system never attaches cannot hold the tests back for ever.
  for (int ms = 0; ms < 10000 && started.load(std::memory_order_relaxed) < other_threads(); ++ms)
    Sleep(1);
  return RUN_ALL_TESTS();
}
