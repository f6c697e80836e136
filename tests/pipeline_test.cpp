// Whole runs on threads against the same runs on one thread: the same bytes, the
// same failures. Small segments, chunks and thresholds bring every thread and
// every hand-over into runs of a few thousand nodes.

#include "pipeline/pipeline.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "cp1251.hpp"
#include "fake_host.hpp"
#include "format/general6.hpp"
#include "format/lines.hpp"
#include "listing_run.hpp"
#include "pipeline/signal.hpp"
#include "run.hpp"

namespace sweep {
namespace {

using namespace std::chrono_literals;
using testing::cp1251;
using testing::FakeHost;

pipeline::Settings one_thread() {
  pipeline::Settings s;
  s.workers = 0;
  return s;
}

pipeline::Settings threads(int workers, std::size_t segment, std::size_t chunk) {
  pipeline::Settings s;
  s.workers = workers;
  s.segment = segment;
  s.chunk = chunk;
  s.threshold = 0;
  return s;
}

// Storage for no more than two segment buffers beside the checkpoints: the
// chain and the workers take turns with them.
pipeline::Settings two_buffers(int workers, std::size_t segment, std::size_t chunk) {
  pipeline::Settings s = threads(workers, segment, chunk);
  s.storage = 1;
  return s;
}

struct Case {
  const char* input;
  pipeline::Settings settings;
  int exponent_width = 2;
};

TEST(Threads, WriteWhatOneThreadWrites) {
  const Case cases[] = {
      {"6 0 6 0 1 0 0 0 1 1 1", threads(1, 2, 1)},
      {"5 0 5 0 1 0 0 0 0 1 2", threads(2, 1, 1)},
      {"4 0 6 0 1 0 0 0 1 1 1", threads(2, 3, 2)},
      {"3 0 6 0 1 0 0 0 1 1 1", threads(2, 2, 2)},
      {"1 0 6 0 1 0 0 0 1 1 1", threads(1, 1, 1)},
      {"1000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(3, 7, 3)},
      {"1000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(8, 998, 5)},  // the last segment is node N-1
      {"1000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(8, 499, 7)},  // a segment starts at N-2
      {"20000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(4, 64, 100), 3},
      {"20001 0 1 2 3 1.0001 0.3 0.999 0.7 1.01 -0.2", threads(5, 333, 64)},
      {"30000 -1.5 2.5 0.75 -3 -1 0.125 0.5 -7 0.999 1e6", threads(2, 1000, 4096)},
      {"10000 -1e-5 1e-5 1 1 0 0 0 0.1 0 1e-9", threads(3, 50, 10), 3},
      {"10000 5 -5 1 1 0 0.1 0 0 0 1", threads(3, 50, 10)},  // nothing lies between
      {"200000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(-1, 16384, 4096)},
      {"20000 -1e9 1e9 1 1 0 0.1 0 0 0 1", two_buffers(6, 64, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + ", workers " + std::to_string(c.settings.workers) +
                 ", segment " + std::to_string(c.settings.segment) + ", chunk " +
                 std::to_string(c.settings.chunk));
    FakeHost alone(std::string(c.input) + "\n");
    FakeHost threaded(std::string(c.input) + "\n");
    alone.exponent_width = threaded.exponent_width = c.exponent_width;
    EXPECT_EQ(run(alone, {.solve = one_thread()}), 0);
    EXPECT_EQ(run(threaded, {.solve = c.settings}), 0);
    EXPECT_EQ(threaded.out(), alone.out());
    EXPECT_EQ(threaded.err(), "");
  }
}

// Items handed one at a time to consumers that wait on a Signal, a wake_one an
// item; the producer waits until each is taken. Whether the consumers sleep at
// once (each wake a sleeper's), look briefly, or look the whole time (each
// wake a token that one of several lookers claims), every item is taken once,
// and the wake_all of the end ends every consumer. A wake that reached no
// looker would leave each item to the end of a look, past the test's time
// limit.
TEST(Signal, EachWakeReachesAThreadThatLooksOrSleeps) {
  const struct {
    const char* name;
    std::chrono::microseconds look;
    int consumers, items;
  } cases[] = {
      {"sleep at once", 0us, 4, 2000},
      {"look briefly", 50us, 4, 2000},
      {"look the whole time", 1s, 6, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pipeline::Lock lock;
    pipeline::Signal signal(c.look);
    pipeline::Signal drained(0us);
    int queued = 0;
    bool done = false;
    std::vector<int> taken(static_cast<std::size_t>(c.consumers), 0);
    {
      std::vector<std::jthread> threads;
      for (std::size_t i = 0; i < taken.size(); ++i)
        threads.emplace_back([&, i] {
          std::unique_lock held(lock);
          for (;;) {
            signal.wait(held, [&] { return queued > 0 || done; });
            if (queued == 0) return;
            --queued;
            ++taken[i];
            held.unlock();
            drained.wake_one();
            held.lock();
          }
        });
      std::unique_lock held(lock);
      for (int n = 0; n < c.items; ++n) {
        ++queued;
        held.unlock();
        signal.wake_one();
        held.lock();
        drained.wait(held, [&] { return queued == 0; });
      }
      done = true;
      held.unlock();
      signal.wake_all();
    }
    EXPECT_EQ(std::accumulate(taken.begin(), taken.end(), 0), c.items);
  }
}

// The segment buffers go round the ring as far as the storage allows: never
// past it, unless that would leave fewer than two; more with more storage, up
// to a bound the workers set; none but one without threads.
TEST(Plan, TakesTheBuffersTheStorageHolds) {
  const struct {
    std::size_t N;
    int workers;
    std::size_t segment, chunk;
  } layouts[] = {
      {20000, 6, 64, 16},
      {20000, 1, 64, 16},
      {1000000, 3, 16384, 4096},
      {2147483647, 16, 16384, 4096},
      {100, 2, 1, 1},
      {200000, 14, 16384, 4096},  // fewer segments (13) than the workers would take
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(std::to_string(l.N) + ", " + std::to_string(l.workers) + " workers");
    pipeline::Settings s = threads(l.workers, l.segment, l.chunk);
    std::size_t last = 0;
    for (const std::uint64_t storage :
         {std::uint64_t{1}, std::uint64_t{1} << 16, std::uint64_t{1} << 20, std::uint64_t{4} << 20,
          std::uint64_t{16} << 20, std::uint64_t{64} << 20}) {
      s.storage = storage;
      const pipeline::Plan plan = pipeline::Plan::for_steps(l.N, s);
      EXPECT_EQ(plan.workers, static_cast<std::size_t>(l.workers));
      EXPECT_GE(plan.segment_slots, 2u) << storage;
      EXPECT_LE(plan.segment_slots, std::max<std::size_t>(2, plan.segments)) << storage;
      EXPECT_GE(plan.segment_slots, last) << storage;
      const std::uint64_t checkpoints = std::uint64_t{plan.segments} * sizeof(solver::Node);
      if (plan.segment_slots > 2) {
        EXPECT_LE(plan.bytes(), storage) << storage;
      }
      // One buffer more would have fitted: the ring takes it, or is at its bound.
      if (checkpoints + (plan.segment_slots + 1) * plan.slot_bytes() <= storage) {
        pipeline::Settings more = s;
        more.storage = std::uint64_t{1} << 40;
        EXPECT_EQ(plan.segment_slots, pipeline::Plan::for_steps(l.N, more).segment_slots);
      }
      // A piece's text holds its longest lines.
      EXPECT_GE(plan.piece_text, plan.chunk * format::kMaxLine);
      EXPECT_GE(plan.pieces * plan.chunk, plan.segment);
      last = plan.segment_slots;
    }
    EXPECT_GT(last, 2u);
  }
  // On one thread: two buffers where two segments are recomputed together.
  const pipeline::Plan alone = pipeline::Plan::for_steps(1000000, one_thread());
  EXPECT_EQ(alone.workers, 0u);
  EXPECT_EQ(alone.segment_slots, 2u);
  EXPECT_EQ(pipeline::Plan::for_steps(20000, one_thread()).segment_slots, 1u);
  // The largest N with the program's own settings, on a machine of many cores.
  pipeline::Settings many;
  many.cores = 64;
  many.max_threads = 64;
  EXPECT_LE(pipeline::Pipeline::bytes_for(2147483647, many), many.storage);
  EXPECT_GT(pipeline::Plan::for_steps(2147483647, many).segment_slots, 2u);
}

// The workers of a run: none below the threshold or on one core; one fewer
// than the cores up to four, where the writer shares a core with a worker; from
// five on two fewer, each thread bound to a core of its own, up to the most the
// back pass can use (7: from 9 cores on the same); within the host's cap; as
// many as asked for, bound only where they and the chain and the writer fit the
// cores.
TEST(Plan, TakesTheWorkersThatPay) {
  const struct {
    int workers;
    unsigned cores, max_threads;
    std::size_t N, expected;
    bool bound;
  } cases[] = {
      {-1, 1, 17, 1 << 20, 0, false}, {-1, 2, 17, 1 << 20, 1, false},
      {-1, 3, 17, 1 << 20, 2, false}, {-1, 4, 17, 1 << 20, 3, false},
      {-1, 5, 17, 1 << 20, 3, true},  {-1, 8, 17, 1 << 20, 6, true},
      {-1, 9, 17, 1 << 20, 7, true},  {-1, 10, 17, 1 << 20, 7, true},
      {-1, 11, 17, 1 << 20, 7, true}, {-1, 15, 17, 1 << 20, 7, true},
      {-1, 64, 17, 1 << 20, 7, true}, {-1, 64, 6, 1 << 20, 5, true},
      {-1, 8, 1, 1 << 20, 0, false},  {13, 15, 17, 1 << 20, 13, true},
      {-1, 8, 17, 1000, 0, false},    {5, 1, 1, 1 << 20, 5, false},
      {6, 8, 17, 1 << 20, 6, true},   {7, 8, 17, 1 << 20, 7, false},
      {2, 4, 17, 1 << 20, 2, false},  {0, 64, 17, 1 << 20, 0, false},
  };
  for (const auto& c : cases) {
    pipeline::Settings s;
    s.workers = c.workers;
    s.cores = c.cores;
    s.max_threads = c.max_threads;
    EXPECT_EQ(pipeline::workers_for(c.N, s), c.expected)
        << c.workers << " asked, " << c.cores << " cores, cap " << c.max_threads << ", N " << c.N;
    EXPECT_EQ(pipeline::Plan::for_steps(c.N, s).bound, c.bound)
        << c.workers << " asked, " << c.cores << " cores, cap " << c.max_threads << ", N " << c.N;
  }
}

// A run takes its cores from the host: the same bytes on every count.
TEST(Threads, TakeTheirCountFromTheHost) {
  const std::string input = "300000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n";
  FakeHost alone(input);
  ASSERT_EQ(run(alone, {.solve = one_thread()}), 0);
  for (const unsigned cores : {1u, 2u, 3u, 5u, 16u}) {
    FakeHost host(input);
    host.core_count = cores;
    EXPECT_EQ(run(host), 0) << cores;
    EXPECT_TRUE(host.out() == alone.out()) << cores;
  }
}

// The run asks for what it will use: more with threads than without. Where the
// threaded storage cannot be allocated, the run goes on with fewer threads and at last
// with one, and lists the same; it is refused only when one thread's storage
// cannot be allocated, and then says what that needs.
TEST(Threads, FewerWhereTheirStorageCannotBeHad) {
  pipeline::Settings six;
  six.workers = 6;
  const std::string input = "1000000 0 1 1 1 0 0.1 0 0 0 1\n";
  pipeline::Settings none = six;
  none.workers = 0;
  const std::uint64_t alone = pipeline::Pipeline::bytes_for(1000000, none);
  const std::uint64_t threaded = pipeline::Pipeline::bytes_for(1000000, six);
  ASSERT_GT(threaded, std::uint64_t{6} << 20);
  ASSERT_LT(alone, std::uint64_t{1} << 20);
  FakeHost unlimited(input);
  ASSERT_EQ(run(unlimited, {.solve = six}), 0);
  for (const std::uint64_t memory : {threaded - 1, alone + (std::uint64_t{1} << 20), alone}) {
    SCOPED_TRACE(memory);
    FakeHost host(input);
    host.memory = memory;
    EXPECT_EQ(run(host, {.solve = six}), 0);
    EXPECT_TRUE(host.out() == unlimited.out());  // 13 MB: not shown when they differ
    EXPECT_EQ(host.err(), "");
  }
  // The figure is what the host says a run on one thread needs.
  FakeHost host(input);
  host.memory = alone - 1;
  host.mapped = (std::uint64_t{7} << 20) - alone;
  EXPECT_EQ(run(host, {.solve = six}), 1);
  EXPECT_EQ(host.err(), cp1251("progonka: число узлов: «1000000» — не хватает памяти для "
                               "контрольных точек обратного хода: запуску нужно 7 МиБ "
                               "адресного пространства\n"));
}

// Output that fails part of the way: the writer stops at the failed write and
// writes nothing more; the run says so and fails. The six prompts take writes
// 0 to 5, the header 6, the listing the rest.
TEST(Threads, AFailedWriteStopsTheRun) {
  for (int from : {6, 7, 8, 20}) {
    SCOPED_TRACE(from);
    FakeHost host("50000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n");
    host.fail_output_from(from);
    EXPECT_EQ(run(host, {.solve = threads(3, 100, 50)}), 1);
    EXPECT_EQ(host.err(), cp1251("progonka: ошибка записи в стандартный вывод\n"));
    EXPECT_EQ(host.out_writes(), from + 1);
  }
}

// Every form of the listing: on threads, in layouts that reach every thread and
// hand-over of both passes of a table, the bytes one thread writes.
TEST(Threads, ListEveryFormAsOneThreadDoes) {
  const pipeline::Listing listings[] = {
      {.all = true},
      {.table = true},
      {.all = true, .table = true},
      {.digits = 17},
      {.all = true, .digits = format::kShortest},
      {.all = true, .table = true, .digits = 17},
      {.table = true, .digits = format::kShortest},
  };
  const Case cases[] = {
      {"1000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(3, 7, 3)},
      {"1000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(8, 998, 5)},
      {"1000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(8, 499, 7)},
      {"20000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(4, 64, 100), 3},
      {"20001 0 1 2 3 1.0001 0.3 0.999 0.7 1.01 -0.2", threads(5, 333, 64)},
      {"30000 -1.5 2.5 0.75 -3 -1 0.125 0.5 -7 0.999 1e6", threads(2, 1000, 4096)},
      {"30000 -1.5 2.5 0.75 -3 -1 0.125 0.5 -7 0.999 1e6", threads(1, 1000, 4096)},
      {"200000 -1e9 1e9 1 1 0 0.1 0 0 0 1", threads(-1, 16384, 4096)},
      {"20000 -1e9 1e9 1 1 0 0.1 0 0 0 1", two_buffers(6, 64, 16)},
      {"20000 -1e9 1e9 1 1 0 0.1 0 0 0 1", two_buffers(1, 64, 16)},
  };
  for (const pipeline::Listing& l : listings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.input) + ", all " + std::to_string(l.all) + ", table " +
                   std::to_string(l.table) + ", digits " + std::to_string(l.digits) + ", workers " +
                   std::to_string(c.settings.workers) + ", segment " +
                   std::to_string(c.settings.segment) + ", chunk " +
                   std::to_string(c.settings.chunk));
      const solver::Problem p = testing::problem_of(c.input);
      pipeline::Settings alone = one_thread(), threaded = c.settings;
      alone.listing = threaded.listing = l;
      const testing::Listed one = testing::listed_by(p, alone, c.exponent_width);
      const testing::Listed many = testing::listed_by(p, threaded, c.exponent_width);
      EXPECT_TRUE(one.ok && many.ok);
      if (l.all) {
        EXPECT_FALSE(one.bytes.empty());
      }
      EXPECT_TRUE(many.bytes == one.bytes);  // megabytes: not shown when they differ
    }
  }
}

// A table's write that fails, in its second pass, on one thread or on threads:
// the solve stops there and says so; nothing after the failed write reaches
// the output.
TEST(Threads, AFailedWriteStopsATable) {
  const solver::Problem p = testing::problem_of("50000 -1e9 1e9 1 1 0 0.1 0 0 0 1");
  for (const pipeline::Settings& base :
       {one_thread(), threads(3, 100, 50), two_buffers(1, 64, 16)}) {
    pipeline::Settings s = base;
    s.listing = {.all = true, .table = true, .digits = 17};
    const testing::Listed whole = testing::listed_by(p, s);
    ASSERT_TRUE(whole.ok);
    for (const int from : {0, 1, 5}) {
      SCOPED_TRACE(std::to_string(base.workers) + " workers, from write " + std::to_string(from));
      const testing::Listed cut = testing::listed_by(p, s, 2, from);
      EXPECT_FALSE(cut.ok);
      EXPECT_EQ(cut.writes, from + 1);
      EXPECT_TRUE(whole.bytes.starts_with(cut.bytes));
      EXPECT_LT(cut.bytes.size(), whole.bytes.size());
    }
  }
}

// The listing's forms take their lines' room: a piece's text holds its longest
// lines in every form, a table keeps a value a segment, and the storage of
// every form at the largest N stays within the budget.
TEST(Plan, SizesTextsByTheListingsLines) {
  const pipeline::Listing listings[] = {
      {}, {.all = true, .digits = 17}, {.table = true}, {.all = true, .table = true, .digits = 17}};
  for (const pipeline::Listing& l : listings) {
    SCOPED_TRACE(std::to_string(l.table) + " " + std::to_string(l.digits));
    format::LineFormat f = l.line();
    f.exponent_digits = format::kMaxLineExponentDigits;
    pipeline::Settings s = threads(3, 1000, 100);
    s.listing = l;
    const pipeline::Plan plan = pipeline::Plan::for_steps(100000, s);
    EXPECT_GE(plan.piece_text,
              plan.chunk * format::max_line(f) + (format::line_room(f) - format::max_line(f)));
    EXPECT_EQ(plan.tops, l.table ? plan.segments : 0);
    for (const unsigned cores : {1u, 4u, 64u}) {
      pipeline::Settings program;
      program.listing = l;
      program.cores = cores;
      program.max_threads = 64;
      EXPECT_LE(pipeline::Pipeline::bytes_for(2147483647, program), program.storage) << cores;
    }
  }
}

// How far a run is: shown on err, each line over the last, the percentages
// rising to 100, then erased, before anything else is written there.
TEST(Progress, IsShownRewrittenAndErased) {
  for (const pipeline::Settings& base : {one_thread(), threads(3, 100, 50)}) {
    pipeline::Settings settings = base;
    settings.progress = {.after = 0s, .every = 0s};
    FakeHost host("50000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n");
    host.progress = true;
    FakeHost quiet("50000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n");
    EXPECT_EQ(run(host, {.solve = settings}), 0);
    EXPECT_EQ(run(quiet, {.solve = settings}), 0);
    EXPECT_EQ(host.out(), quiet.out());
    EXPECT_EQ(quiet.err(), "");

    const std::string line = cp1251("\rВычислено: ");
    std::string err = host.err();
    int last = -1, lines = 0;
    while (err.starts_with(line)) {
      err.erase(0, line.size());
      const std::size_t end = err.find(" %");
      ASSERT_NE(end, std::string::npos) << err;
      const int percent = std::stoi(err.substr(0, end));
      EXPECT_GT(percent, last);
      last = percent;
      ++lines;
      err.erase(0, end + 2);
    }
    EXPECT_GT(lines, 2);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(err, "\r" + std::string(line.size() - 1 + 3 + 2, ' ') + "\r");
  }
}

// The lines a run showed, in order, and what was written after the last of them.
struct Shown {
  std::vector<std::string> lines;
  std::string after;
};

Shown lines_shown(std::string err) {
  Shown shown;
  while (err.starts_with("\r") && err.find_first_not_of(' ', 1) != err.find('\r', 1)) {
    const std::size_t end = err.find('\r', 1);
    shown.lines.push_back(err.substr(1, end == std::string::npos ? end : end - 1));
    err.erase(0, end == std::string::npos ? err.size() : end);
  }
  shown.after = err;
  return shown;
}

// At each rewrite the line takes the form that fits the window then: the words
// and the percentage, the percentage alone, or nothing, the line shown before
// then erased.
TEST(Progress, FitsTheWindowAtEachRewrite) {
  const std::string words = cp1251("Вычислено: ");
  const struct {
    std::vector<std::size_t> widths;  // at each look, the last from then on
    std::string forms;                // of the lines shown in turn, w: words, p: percentage alone
    std::size_t lines;                // shown; 0: many
  } cases[] = {
      {{79}, "w", 0}, {{16}, "w", 0}, {{15}, "p", 0},        {{5}, "p", 0},
      {{4}, "", 0},   {{0}, "", 0},   {{79, 79, 4}, "w", 2}, {{79, 5}, "wp", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.forms + " at " + std::to_string(c.widths.back()));
    pipeline::Settings settings = one_thread();
    settings.progress = {.after = 0s, .every = 0s};
    FakeHost host("50000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n");
    host.progress = true;
    host.line.widths = c.widths;
    EXPECT_EQ(run(host, {.solve = settings}), 0);
    const Shown shown = lines_shown(host.err());
    std::string forms;
    for (const std::string& line : shown.lines) {
      const bool worded = line.starts_with(words);
      const std::string percent = worded ? line.substr(words.size()) : line;
      EXPECT_TRUE(percent.ends_with(" %") && percent.size() <= 5 &&
                  percent.find_first_not_of("0123456789") == percent.size() - 2)
          << line;
      if (forms.empty() || forms.back() != (worded ? 'w' : 'p')) forms += worded ? 'w' : 'p';
    }
    EXPECT_EQ(forms, c.forms) << host.err();
    if (c.lines > 0) {
      EXPECT_EQ(shown.lines.size(), c.lines);
    } else if (!c.forms.empty()) {
      EXPECT_GT(shown.lines.size(), 2u);
    }
    // Erased once, at the end or where the line no longer fits; nothing after.
    const std::size_t last = shown.lines.empty() ? 0 : shown.lines.back().size();
    EXPECT_EQ(shown.after, last == 0 ? "" : "\r" + std::string(last, ' ') + "\r");
  }
}

// A terminal that takes nothing of a line is given no more.
TEST(Progress, StopsWhenTheTerminalTakesNothing) {
  pipeline::Settings settings = one_thread();
  settings.progress = {.after = 0s, .every = 0s};
  FakeHost host("50000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n");
  host.progress = true;
  host.line.fail_from = 2;
  EXPECT_EQ(run(host, {.solve = settings}), 0);
  EXPECT_EQ(host.line.shows, 3);
  EXPECT_EQ(host.line.erases, 0);
  EXPECT_EQ(lines_shown(host.err()).lines.size(), 2u);
}

TEST(Progress, IsErasedBeforeAMessage) {
  pipeline::Settings settings = threads(2, 100, 50);
  settings.progress.after = 0s;
  FakeHost host("50000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n");
  host.progress = true;
  host.fail_output_from(10);
  EXPECT_EQ(run(host, {.solve = settings}), 1);
  EXPECT_TRUE(host.err().ends_with(cp1251("\rprogonka: ошибка записи в стандартный вывод\n")))
      << host.err();
}

TEST(Progress, IsNotShownBeforeItsTime) {
  FakeHost host("50000 -1e9 1e9 1 1 0 0.1 0 0 0 1\n");
  host.progress = true;
  EXPECT_EQ(run(host, {.solve = threads(2, 100, 50)}), 0);  // well under a second
  EXPECT_EQ(host.err(), "");
}

}  // namespace
}  // namespace sweep
