// Loaded into the built program with LD_PRELOAD: the C library's malloc,
// calloc and realloc, but that the n-th call of them all (SWEEP_FAIL_MALLOC_AT=n,
// counting from 1 in the whole process) fails as where memory is short, with a
// null pointer and ENOMEM. The C library's own allocations (the locale's, the
// converters') fail so, as well as those of the program's operator new.

#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t n);
void* __libc_calloc(std::size_t count, std::size_t n);
void* __libc_realloc(void* p, std::size_t n);
}

namespace {

std::atomic<long> calls{0};
std::atomic<long> fail_at{-1};  // -1: not read yet; 0: none fails

bool fails_now() {
  long at = fail_at.load(std::memory_order_relaxed);
  if (at < 0) {
    const char* n = getenv("SWEEP_FAIL_MALLOC_AT");  // getenv allocates nothing
    at = n != nullptr ? atol(n) : 0;
    fail_at.store(at, std::memory_order_relaxed);
  }
  if (at == 0 || calls.fetch_add(1, std::memory_order_relaxed) + 1 != at) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) noexcept {
  return fails_now() ? nullptr : __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) noexcept {
  return fails_now() ? nullptr : __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) noexcept {
  return fails_now() ? nullptr : __libc_realloc(p, n);
}
}
