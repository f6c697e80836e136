// Whole runs in which one allocation fails: the first, the second, and so on,
// until a run makes no more. This program replaces the global allocation
// functions, so every allocation the run makes through them, on any thread, is
// counted and the chosen one fails. The run then says it has not the memory and
// ends with status 1, or goes on with less and writes what it writes with all
// of it; it never ends by a signal or std::terminate.
//
// The test host's own streams and pause keep what they are given in strings of
// their own; their allocations are not the program's and are not counted.

#ifdef _WIN32
#include <malloc.h>  // _aligned_malloc
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.hpp"
#include "fake_host.hpp"
#include "pipeline/pipeline.hpp"
#include "run.hpp"

namespace {

std::atomic<bool> armed{false};
std::atomic<std::uint64_t> counted{0};  // allocations since armed
std::atomic<std::uint64_t> fail_at{0};  // the one of them that fails, counting from 1
thread_local int exempt = 0;            // above 0: this thread's allocations are not counted

bool fails_now() {
  if (exempt > 0 || !armed.load(std::memory_order_relaxed)) return false;
  return counted.fetch_add(1, std::memory_order_relaxed) + 1 == fail_at.load();
}

void* allocate(std::size_t n) {
  return fails_now() ? nullptr : std::malloc(n == 0 ? 1 : n);
}

void* allocate(std::size_t n, std::align_val_t a) {
  if (fails_now()) return nullptr;
  const std::size_t alignment = std::max(static_cast<std::size_t>(a), sizeof(void*));
#ifdef _WIN32
  return _aligned_malloc(n == 0 ? 1 : n, alignment);
#else
  void* p = nullptr;
  return posix_memalign(&p, alignment, n == 0 ? 1 : n) == 0 ? p : nullptr;
#endif
}

void release_aligned(void* p) {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}

template <class... A>
void* allocate_or_throw(A... args) {
  if (void* p = allocate(args...)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every replaceable form: the program may use any of them.
void* operator new(std::size_t n) {
  return allocate_or_throw(n);
}
void* operator new[](std::size_t n) {
  return allocate_or_throw(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return allocate_or_throw(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return allocate_or_throw(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, a);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  release_aligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  release_aligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release_aligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release_aligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release_aligned(p);
}

namespace sweep {
namespace {

using testing::cp1251;
using testing::FakeHost;

// What the test host does with what it is given is not counted.
struct Exempt {
  Exempt() { ++exempt; }
  ~Exempt() { --exempt; }
  Exempt(const Exempt&) = delete;
  Exempt& operator=(const Exempt&) = delete;
};

struct ExemptInput final : io::Input {
  explicit ExemptInput(io::Input& i) : in(i) {}
  std::ptrdiff_t read(std::span<char> into) override {
    const Exempt e;
    return in.read(into);
  }
  io::Input& in;
};

struct ExemptOutput final : io::Output {
  explicit ExemptOutput(io::Output& o) : out(o) {}
  bool write(std::string_view bytes) override {
    const Exempt e;
    return out.write(bytes);
  }
  int failure() const override { return out.failure(); }
  io::Output& out;
};

// The test host, its streams and pause exempt; typed_text, which a real host
// may make with allocations of its own, is counted.
class ShieldedHost final : public host::Host {
 public:
  explicit ShieldedHost(FakeHost& host)
      : host_(host), in_(host.input()), out_(host.output()), err_(host.errors()) {}
  void set_locale() override { host_.set_locale(); }
  io::Input& input() override { return in_; }
  io::Output& output() override { return out_; }
  io::Output& errors() override { return err_; }
  int exponent_digits() override { return host_.exponent_digits(); }
  host::ProgressLine* progress_line() override { return host_.progress_line(); }
  bool memory_holds(std::uint64_t bytes) override { return host_.memory_holds(bytes); }
  std::uint64_t address_space_with(std::uint64_t more) override {
    return host_.address_space_with(more);
  }
  unsigned cores() override { return host_.cores(); }
  unsigned max_threads() override { return host_.max_threads(); }
  std::uint64_t storage() override { return host_.storage(); }
  bool interactive_input() override { return host_.interactive_input(); }
  bool open_problem(const char* path, int& failure) override {
    return host_.open_problem(path, failure);
  }
  const char* problem() override { return host_.problem(); }
  io::Output* create_whole_file(const char* path, int& failure) override {
    const Exempt e;
    io::Output* const made = host_.create_whole_file(path, failure);
    if (made == nullptr) return nullptr;
    return &whole_.emplace(*made);
  }
  bool commit_whole_file(int& failure) override {
    const Exempt e;
    return host_.commit_whole_file(failure);
  }
  void discard_whole_file() override {
    const Exempt e;
    host_.discard_whole_file();
  }
  bool reads_end_lines() override { return host_.reads_end_lines(); }
  void input_began(bool utf8_marked) override { host_.input_began(utf8_marked); }
  std::string typed_text(std::string_view typed) override { return host_.typed_text(typed); }
  std::string error_text(int failure) override { return host_.error_text(failure); }
  bool pause(std::string_view prompt, io::Output& out) override {
    const Exempt e;
    return host_.pause(prompt, out);
  }

 private:
  FakeHost& host_;
  ExemptInput in_;
  ExemptOutput out_, err_;
  std::optional<ExemptOutput> whole_;
};

struct Outcome {
  int status = -1;
  std::string out, err;
  int pauses = 0;
  std::uint64_t allocations = 0;  // counted in the run
  bool failed = false;            // whether one of them failed
};

// A whole run, started by start, in which allocation number k fails (0: none).
template <class Start>
Outcome run_failing(const std::string& input, Start start, std::uint64_t k) {
  FakeHost host(input);
  ShieldedHost shielded(host);
  Outcome o;
  counted = 0;
  fail_at = k;
  {
    struct Armed {
      Armed() { armed = true; }
      ~Armed() { armed = false; }  // also when the run throws
      Armed(const Armed&) = delete;
      Armed& operator=(const Armed&) = delete;
    } during;
    o.status = start(shielded);
  }
  o.allocations = counted;
  o.failed = k > 0 && o.allocations >= k;
  o.out = host.out();
  o.err = host.err();
  o.pauses = host.pauses;
  return o;
}

Outcome run_failing(const std::string& input, const pipeline::Settings& settings, std::uint64_t k) {
  return run_failing(
      input, [&settings](host::Host& h) { return run(h, {.solve = settings}); }, k);
}

pipeline::Settings threads(int workers) {
  pipeline::Settings s;
  s.workers = workers;
  s.segment = 100;
  s.chunk = 30;
  s.threshold = 0;
  return s;
}

pipeline::Settings one_thread() {
  pipeline::Settings s;
  s.workers = 0;
  return s;
}

// Runs in which allocation 1, 2, ... fails, until one makes no more, which must
// be the whole run: how many of them went on to the whole run's end, and how
// many did not; refused checks each of these against the whole run.
struct Failures {
  std::uint64_t went_on = 0, refused = 0;
};

template <class Start, class Refused>
Failures fail_each_allocation(const std::string& input, Start start, int pauses, Refused refused) {
  const Outcome whole = run_failing(input, start, 0);
  EXPECT_GT(whole.allocations, 0u);
  Failures f;
  for (std::uint64_t k = 1; k < 10000; ++k) {
    SCOPED_TRACE(k);
    const Outcome o = run_failing(input, start, k);
    EXPECT_EQ(o.pauses, pauses);
    if (!o.failed) {  // past the last allocation: the run as it is
      EXPECT_EQ(o.status, whole.status);
      EXPECT_EQ(o.out, whole.out);
      EXPECT_EQ(o.err, whole.err);
      return f;
    }
    if (o.status == whole.status && o.out == whole.out && o.err == whole.err) {
      ++f.went_on;
    } else {
      ++f.refused;
      refused(o, whole);
    }
  }
  ADD_FAILURE() << "the runs make allocations without end";
  return f;
}

const std::string kNoMemory = cp1251("progonka: не хватает памяти\n");

struct Case {
  const char* name;
  const char* input;
  pipeline::Settings settings;
};

TEST(FailedAllocation, EndsTheRunWithTheMemoryMessageOrChangesNothing) {
  const Case cases[] = {
      {"one thread", "6 0 6 0 1 0 0 0 1 1 1\n", one_thread()},
      {"threads", "3000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n", threads(3)},
      {"the program's own choice of threads", "3000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n",
       [] {
         pipeline::Settings s;
         s.threshold = 0;
         return s;
       }()},
      // The message quotes a value longer than a string holds without the heap.
      {"bad input, quoted", "6 0 1,50000000000000000000000000000\n", one_thread()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Failures f = fail_each_allocation(
        c.input, [&c](host::Host& h) { return run(h, {.solve = c.settings}); }, 1,
        [](const Outcome& o, const Outcome& whole) {
          EXPECT_EQ(o.status, 1);
          // Nothing the run would not write, and never values without their end.
          EXPECT_TRUE(whole.out.starts_with(o.out)) << o.out;
          const bool storage =
              o.err.find(cp1251("не хватает памяти для контрольных точек обратного хода")) !=
              std::string::npos;
          EXPECT_TRUE(o.err == kNoMemory || (storage && o.err.find('\n') == o.err.size() - 1))
              << o.err;
        });
    EXPECT_GT(f.refused, 0u);
    EXPECT_GT(f.went_on, 0u);  // a smaller buffer, fewer threads: the same run
  }
}

// Started with arguments: the answer as it is, or the memory message and
// status 1; never a read or a pause.
TEST(FailedAllocation, OnTheCommandLineEndsWithTheMemoryMessageOrChangesNothing) {
  const std::string long_option = "--" + std::string(40, 'x');  // a quote beyond a short string
  const std::vector<const char*> lines[] = {{"--hel"}, {"-V"}, {"-xh"}, {long_option.c_str()}};
  for (const std::vector<const char*>& args : lines) {
    SCOPED_TRACE(args[0]);
    const Failures f = fail_each_allocation(
        "6 0 6 0 1 0 0 0 1 1 1\n", [&args](host::Host& h) { return run(h, {.arguments = args}); },
        0,
        [](const Outcome& o, const Outcome&) {
          EXPECT_EQ(o.status, 1);
          EXPECT_EQ(o.out, "");
          EXPECT_EQ(o.err, kNoMemory);
        });
    EXPECT_GT(f.refused, 0u);
  }
}

// A run whose listing writer cannot have its buffer writes the same bytes
// through a small one of its own.
TEST(FailedAllocation, OfTheListingsBufferChangesNoByte) {
  const std::string input = "20000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n";
  const Outcome whole = run_failing(input, one_thread(), 0);
  const Outcome first = run_failing(input, one_thread(), 1);  // the listing's buffer
  EXPECT_TRUE(first.failed);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, whole.out);
  EXPECT_EQ(first.err, "");
}

}  // namespace
}  // namespace sweep
