// The phases of a run per node at 10^3, 10^5 and 10^7 steps; the writer against
// std::ostream insertion of the same doubles; the sweep against LAPACK's dgtsv.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

#include "console/listing.hpp"
#include "format/general6.hpp"
#include "io/writer.hpp"
#include "solver/node_tables.hpp"
#include "solver/series.hpp"
#include "solver/sweep.hpp"

#ifdef SWEEP_BENCH_LAPACK
extern "C" void dgtsv_(const int* n, const int* nrhs, double* dl, double* d, double* du, double* b,
                       const int* ldb, int* info);
#endif

namespace {

using sweep::console::Listing;
using sweep::io::Writer;
using sweep::solver::NodeTables;
using sweep::solver::Problem;

// The whole-run comparison's problem, which lists every value, at N steps.
Problem problem(std::int64_t N) {
  return {static_cast<std::int32_t>(N), -1e9, 1e9, 1, 1, 0, 0.1, 0, 0, 0, 1};
}

NodeTables tables_for(const Problem& p) {
  std::optional<NodeTables> t = NodeTables::allocate(p.N);
  if (!t) std::abort();
  return std::move(*t);
}

// Tables with every phase run once: written, so no page is touched for the first time.
struct Solved {
  explicit Solved(std::int64_t N) : p(problem(N)), t(tables_for(p)) {
    A = sweep::solver::seed_and_series(p, t);
    sweep::solver::forward_sweep(p, A, t);
    sweep::solver::back_substitute(p, t, [](double) {});
  }
  Problem p;
  NodeTables t;
  double A;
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

void SeedAndSeries(benchmark::State& state) {
  Solved s(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(sweep::solver::seed_and_series(s.p, s.t));
    benchmark::ClobberMemory();
  }
  per_node(state);
}

void ForwardSweep(benchmark::State& state) {
  Solved s(state.range(0));
  for (auto _ : state) {
    sweep::solver::forward_sweep(s.p, s.A, s.t);
    benchmark::ClobberMemory();
  }
  per_node(state);
}

// Into a sink that drops the bytes, or into a file emptied before each pass.
template <class Sink>
void BackSubstitutionListed(benchmark::State& state) {
  Solved s(state.range(0));
  Sink sink;
  Writer out(sink, Writer::Buffer::listing);
  for (auto _ : state) {
    if constexpr (std::is_same_v<Sink, FileOutput>) {
      state.PauseTiming();
      sink.empty();
      state.ResumeTiming();
    }
    sweep::solver::back_substitute(s.p, s.t, Listing(out, s.p.x1, s.p.xn));
    out.flush();
  }
  per_node(state);
}

// Fresh tables each pass, so their first touch is counted: a run without its dialogue.
void AllPhasesOnNewTables(benchmark::State& state) {
  const Problem p = problem(state.range(0));
  NullOutput sink;
  Writer out(sink, Writer::Buffer::listing);
  for (auto _ : state) {
    NodeTables t = tables_for(p);
    const double A = sweep::solver::seed_and_series(p, t);
    sweep::solver::forward_sweep(p, A, t);
    sweep::solver::back_substitute(p, t, Listing(out, p.x1, p.xn));
    out.flush();
  }
  per_node(state);
}

// The solve alone, nothing listed: what dgtsv does.
void SweepAndBackSubstitution(benchmark::State& state) {
  Solved s(state.range(0));
  for (auto _ : state) {
    sweep::solver::forward_sweep(s.p, s.A, s.t);
    sweep::solver::back_substitute(s.p, s.t, [](double y) { benchmark::DoNotOptimize(y); });
  }
  per_node(state);
}

#ifdef SWEEP_BENCH_LAPACK
// A diagonally dominant tridiagonal system of N equations, so that no pivot is zero.
void LapackDgtsv(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Solved s(state.range(0));
  std::vector<double> dl, d, du, b;
  const int N = static_cast<int>(n), one = 1;
  for (auto _ : state) {
    state.PauseTiming();
    dl.assign(n - 1, 1.0);
    du.assign(n - 1, 1.0);
    d.assign(n, 4.0);
    b.assign(s.t.FX.begin(), s.t.FX.end());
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

BENCHMARK(SeedAndSeries)->Apply(at_three_sizes);
BENCHMARK(ForwardSweep)->Apply(at_three_sizes);
BENCHMARK_TEMPLATE(BackSubstitutionListed, NullOutput)->Apply(at_three_sizes);
BENCHMARK_TEMPLATE(BackSubstitutionListed, FileOutput)->Apply(at_three_sizes);
BENCHMARK(AllPhasesOnNewTables)->Apply(at_three_sizes);
BENCHMARK(SweepAndBackSubstitution)->Apply(at_three_sizes);
#ifdef SWEEP_BENCH_LAPACK
BENCHMARK(LapackDgtsv)->Apply(at_three_sizes);
#endif

// Formatting alone: the listed values of a run at 10^7 steps, one a line, into a
// sink that drops them.
const std::vector<double>& listed_values() {
  static const std::vector<double> values = [] {
    Solved s(10000000);
    std::vector<double> v;
    sweep::solver::back_substitute(s.p, s.t, [&](double y) {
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

void FormatWriter(benchmark::State& state) {
  const std::vector<double>& values = listed_values();
  NullOutput sink;
  Writer out(sink, Writer::Buffer::listing);
  for (auto _ : state) {
    for (double y : values) {
      out.put(y);
      out.put("\n");
    }
    out.flush();
  }
  per_value(state, values.size());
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
