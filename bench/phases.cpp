// The phases of a run per node at 10^3, 10^5 and 10^7 steps; the writer against
// std::ostream insertion of the same doubles; the sweep against LAPACK's dgtsv.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "format/general6.hpp"
#include "io/writer.hpp"
#include "pipeline/pipeline.hpp"
#include "recorder.hpp"
#include "reference_solver.hpp"
#include "solver/listing.hpp"
#include "solver/sweep.hpp"
#include "value_sets.hpp"

#ifdef SWEEP_BENCH_LAPACK
extern "C" void dgtsv_(const int* n, const int* nrhs, double* dl, double* d, double* du, double* b,
                       const int* ldb, int* info);
#endif

namespace {

using sweep::io::Writer;
using sweep::solver::Listing;
using sweep::solver::Node;
using sweep::solver::Problem;
using sweep::solver::Sweep;

// The whole-run comparison's problem, which lists every value, at N steps.
Problem problem(std::int64_t N) {
  Problem p = sweep_bench::kRunLinear;
  p.N = static_cast<std::int32_t>(N);
  return p;
}

// Its other problem, whose listed values vary (bench/compare.py --cores).
Problem varied(std::int64_t N) {
  Problem p = sweep_bench::kRunVaried;
  p.N = static_cast<std::int32_t>(N);
  return p;
}

const std::size_t kSegment = sweep::pipeline::Settings{}.segment;

// The storage of a solve on one thread: checkpoints and one segment's CX, DX.
struct Storage {
  explicit Storage(std::int64_t N) : Storage(problem(N)) {}
  explicit Storage(const Problem& of)
      : p(of),
        checkpoints(sweep::solver::segment_count(static_cast<std::size_t>(of.N), kSegment)),
        buffer(sweep::solver::SegmentSlots::doubles(room(of.N), 1)),
        slots{buffer.data(), room(of.N), 1} {}
  static std::size_t room(std::int64_t N) {
    return std::min(static_cast<std::size_t>(N), kSegment);
  }
  template <class Offer>
  void solve(Offer&& offer) {
    sweep::solver::solve(p, kSegment, checkpoints, slots, offer);
  }
  Problem p;
  std::vector<Node> checkpoints;
  std::vector<double> buffer;
  sweep::solver::SegmentSlots slots;
};

void per_node(benchmark::State& state) {
  state.counters["per_node"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct NullOutput final : sweep::io::Output {
  bool write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return true;
  }
};

// An unnamed file, emptied before each pass.
struct FileOutput final : sweep::io::Output {
  FileOutput() : file(std::tmpfile()) {
    if (!file) std::abort();
  }
  ~FileOutput() { std::fclose(file); }
  void empty() {
    if (ftruncate(fileno(file), 0) != 0 || lseek(fileno(file), 0, SEEK_SET) != 0) std::abort();
  }
  bool write(std::string_view bytes) override {
    return ::write(fileno(file), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  std::FILE* file;
};

// The sequential floor: the dependent arithmetic alone, on one thread. The
// forward pass fused (series, MX and NX formed on the fly, the CX, DX chain),
// then the chain of the back substitution, Y = CX (DX - Y), N - 3 times over one
// segment's values that stay in the cache. No table, no checkpoint, no output:
// what any way of running the rest beside it cannot go below.
void floor_of(benchmark::State& state, const Problem& p) {
  const Sweep s = sweep::solver::begin(p);
  std::vector<double> cx(kSegment), dx(kSegment);
  sweep::solver::sweep_segment(s, sweep::solver::first_node(s), cx, dx);
  for (auto _ : state) {
    Node at = sweep::solver::first_node(s);
    for (std::size_t j = 1; j < s.N; ++j)
      at = sweep::solver::next_node(s, at);
    benchmark::DoNotOptimize(at);
    double y = s.right;
    for (std::size_t i = s.N - 1, t = 0; i > 2; --i) {
      y = cx[t] * (dx[t] - y);
      if (++t == kSegment) t = 0;
    }
    benchmark::DoNotOptimize(y);
  }
  per_node(state);
}

void SequentialFloor(benchmark::State& state) {
  floor_of(state, problem(state.range(0)));
}

void SequentialFloorVaried(benchmark::State& state) {
  floor_of(state, varied(state.range(0)));
}

// The forward pass as a solve runs it: checkpoints, each segment into one buffer.
void ForwardPass(benchmark::State& state) {
  Storage st(state.range(0));
  const Sweep s = sweep::solver::begin(st.p);
  for (auto _ : state) {
    sweep::solver::forward_pass(
        s, kSegment, st.checkpoints, [&](std::size_t) { return st.slots(0); }, [](std::size_t) {});
    benchmark::ClobberMemory();
  }
  per_node(state);
}

// A whole solve on one thread: forward pass, recomputation, back substitution,
// listing into a sink that drops it or into a file emptied before each pass.
template <class Sink>
void SolveListed(benchmark::State& state) {
  Storage st(state.range(0));
  Sink sink;
  Writer out(sink, Writer::Buffer::listing);
  for (auto _ : state) {
    if constexpr (std::is_same_v<Sink, FileOutput>) {
      state.PauseTiming();
      sink.empty();
      state.ResumeTiming();
    }
    st.solve(Listing(out, st.p.x1, st.p.xn));
    out.flush();
  }
  per_node(state);
}

// The bytes a run lists of p, written alone to a file emptied before each
// pass, a MiB a write: what a run on threads adds to the forward pass at the
// least, since no value is known before that pass ends and one thread writes
// them all in their order.
void write_listing(benchmark::State& state, const Problem& p) {
  Storage st(p);
  sweep::testing::Recorder listing;
  {
    Writer out(listing, Writer::Buffer::listing);
    st.solve(Listing(out, p.x1, p.xn));
    if (!out.flush()) std::abort();
  }
  FileOutput file;
  const std::string_view text = listing.bytes;
  for (auto _ : state) {
    state.PauseTiming();
    file.empty();
    state.ResumeTiming();
    for (std::size_t at = 0; at < text.size(); at += std::size_t{1} << 20)
      if (!file.write(text.substr(at, std::size_t{1} << 20))) std::abort();
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  per_node(state);
}

void WriteListing(benchmark::State& state) {
  write_listing(state, problem(state.range(0)));
}

void WriteListingVaried(benchmark::State& state) {
  write_listing(state, varied(state.range(0)));
}

// The solve alone, nothing listed: what dgtsv does.
void SolveNothingListed(benchmark::State& state) {
  Storage st(state.range(0));
  for (auto _ : state)
    st.solve([](double y) { benchmark::DoNotOptimize(y); });
  per_node(state);
}

// The plain form on whole tables, allocated afresh each pass: the program as it was.
void PlainFormOnNewTables(benchmark::State& state) {
  const Problem p = problem(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(sweep::testing::reference_solve(p).offered.data());
  per_node(state);
}

#ifdef SWEEP_BENCH_LAPACK
// A diagonally dominant tridiagonal system of N equations, so that no pivot is zero.
void LapackDgtsv(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<double> dl, d, du, b;
  const int N = static_cast<int>(n), one = 1;
  for (auto _ : state) {
    state.PauseTiming();
    dl.assign(n - 1, 1.0);
    du.assign(n - 1, 1.0);
    d.assign(n, 4.0);
    b.assign(n, 1.0);
    state.ResumeTiming();
    int info = 0;
    dgtsv_(&N, &one, dl.data(), d.data(), du.data(), b.data(), &N, &info);
    benchmark::DoNotOptimize(b.data());
    if (info != 0) state.SkipWithError(("dgtsv: info " + std::to_string(info)).c_str());
  }
  per_node(state);
}
#endif

void at_three_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(SequentialFloor)->Apply(at_three_sizes);
// For bench/compare.py --figures: the floor at the largest N, once a run.
BENCHMARK(SequentialFloor)
    ->Arg(2000000000)
    ->Arg(2147483647)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(SequentialFloorVaried)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ForwardPass)->Apply(at_three_sizes);
BENCHMARK(WriteListing)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteListingVaried)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(SolveListed, NullOutput)->Apply(at_three_sizes);
BENCHMARK_TEMPLATE(SolveListed, FileOutput)->Apply(at_three_sizes);
BENCHMARK(SolveNothingListed)->Apply(at_three_sizes);
BENCHMARK(PlainFormOnNewTables)->Apply(at_three_sizes);
#ifdef SWEEP_BENCH_LAPACK
BENCHMARK(LapackDgtsv)->Apply(at_three_sizes);
#endif

// Formatting alone: the listed values of a run at 10^7 steps, one per line, into a
// sink that drops them.
const std::vector<double>& listed_values() {
  static const std::vector<double> values = [] {
    Storage s(10000000);
    std::vector<double> v;
    s.solve([&](double y) {
      if (y < s.p.xn && y > s.p.x1) v.push_back(y);
    });
    return v;
  }();
  return values;
}

void per_value(benchmark::State& state, std::size_t count) {
  state.counters["per_value"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Each value on a line through the writer, into a sink that drops them.
void put_lines(benchmark::State& state, const std::vector<double>& values) {
  NullOutput sink;
  Writer out(sink, Writer::Buffer::listing);
  for (auto _ : state) {
    for (double y : values)
      out.put_line(y);
    out.flush();
  }
  per_value(state, values.size());
}

void FormatWriter(benchmark::State& state) {
  put_lines(state, listed_values());
}

// A fixed mix of every form %.6g takes: magnitudes 10^-7 to 10^9 (fixed and
// scientific), one to six significant digits (trailing zeros) or a full
// double's, either sign. Each is n 10^p rounded once, from exact powers of ten.
const std::vector<double>& varied_values() {
  static const std::vector<double> values = [] {
    constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::mt19937_64 random(20240607);
    std::vector<double> v(std::size_t{1} << 20);
    for (double& y : v) {
      const auto digits = static_cast<int>(random() % 7) + 1;  // 7: a full double's
      const int significant = digits < 7 ? digits : 16;
      const auto low = static_cast<std::uint64_t>(kPow10[significant - 1]);
      const auto n = static_cast<double>(low + random() % (9 * low));
      const int p = static_cast<int>(random() % 17) - 7 - (significant - 1);
      y = p >= 0 ? n * kPow10[p] : n / kPow10[-p];
      if (random() % 2 != 0) y = -y;
    }
    return v;
  }();
  return values;
}

void FormatWriterVaried(benchmark::State& state) {
  put_lines(state, varied_values());
}

// The threaded solve's formatting: pieces of a chunk's values each into text
// of its own, the values from the last to the first, as a worker formats them;
// all of them listed.
void format_pieces(benchmark::State& state, const std::vector<double>& values) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The pieces that many workers format, as the plan of a run gives them.
  sweep::pipeline::Settings many;
  many.workers = 8;
  const std::size_t chunk = sweep::pipeline::Plan::for_steps(values.size(), many).chunk;
  std::vector<char> text(chunk * sweep::format::kMaxLine + sweep::format::kMaxFormatted);
  for (auto _ : state) {
    for (std::size_t at = 0; at < values.size(); at += chunk) {
      const std::span piece(values.data() + at, std::min(chunk, values.size() - at));
      benchmark::DoNotOptimize(sweep::format::format_lines(piece, -kInf, kInf, 2, text.data()));
    }
    benchmark::ClobberMemory();
  }
  per_value(state, values.size());
}

void FormatPieces(benchmark::State& state) {
  format_pieces(state, listed_values());
}

void FormatPiecesVaried(benchmark::State& state) {
  format_pieces(state, varied_values());
}

struct NullBuffer final : std::streambuf {
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    benchmark::DoNotOptimize(s);
    return n;
  }
};

void FormatOstream(benchmark::State& state) {
  const std::vector<double>& values = listed_values();
  NullBuffer sink;
  std::ostream out(&sink);
  for (auto _ : state) {
    for (double y : values)
      out << y << "\n";
  }
  per_value(state, values.size());
}

// std::to_chars with precision 6 for each value, through the same buffered writer.
void FormatToChars6(benchmark::State& state) {
  const std::vector<double>& values = listed_values();
  NullOutput sink;
  Writer out(sink, Writer::Buffer::listing);
  char text[sweep::format::kMaxFormatted];
  for (auto _ : state) {
    for (double y : values) {
      const char* end =
          std::to_chars(text, text + sizeof text, y, std::chars_format::general, 6).ptr;
      out.put(std::string_view(text, static_cast<std::size_t>(end - text)));
      out.put("\n");
    }
    out.flush();
  }
  per_value(state, values.size());
}

BENCHMARK(FormatWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatWriterVaried)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatPiecesVaried)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatOstream)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatToChars6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Tables of every size from fresh pages, as in a run, not from memory a
  // previous pass gave back (glibc would raise the threshold after a free).
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
