// Whole runs over an in-memory console fed arbitrary bytes, handed over a line
// at a time as a terminal does. What the input rules say the run must do is
// worked out from the input alone and held against what the run did.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cp1251.hpp"
#include "fake_host.hpp"
#include "pipeline/pipeline.hpp"
#include "rules.hpp"
#include "run.hpp"

namespace {

using sweep::fuzz::check;
using sweep::testing::cp1251;

// The run the rules are held against: on one thread.
const sweep::pipeline::Settings kOneThread{.workers = 0};

// The host's memory holds the storage of a solve of this many steps and no more,
// so every run stays quick; an N whose storage is larger is refused as too
// large for the memory.
constexpr std::int64_t kMaxN = 100'000;
const std::uint64_t kMemory =
    sweep::pipeline::Pipeline::bytes_for(static_cast<std::int32_t>(kMaxN), kOneThread);
// The address space the host says the process holds when N is read.
constexpr std::uint64_t kMapped = std::uint64_t{6} << 20;

// The same solve on threads, laid out by the bytes after the last value read,
// which the run itself never reads: 1 to 4 workers, segments of 4 to 259
// nodes, pieces of 1 to 64 values, a threshold of 0 to 15 steps. No bytes
// there: one worker, the smallest segments and pieces.
sweep::pipeline::Settings threaded(std::string_view rest) {
  const auto byte = [rest](std::size_t i) {
    return i < rest.size() ? static_cast<unsigned char>(rest[i]) : 0u;
  };
  sweep::pipeline::Settings s;
  s.workers = 1 + static_cast<int>(byte(0) % 4);
  s.segment = 4 + byte(1);
  s.chunk = 1 + byte(2) % 64;
  s.threshold = byte(3) % 16;
  return s;
}

// What the run must do: stop at value `failed` with a message that goes on
// from `prefix` to contain `fault`, or (failed == 11) list values between x1 and xn.
struct Outcome {
  std::size_t failed = 11;
  std::string prefix, fault;
  std::size_t last_end = 0;  // where the last token read ends in the input
  std::int64_t N = 0;
  double x1 = 0, xn = 0;
};

std::string name(std::size_t k) {
  return cp1251(sweep::testing::kNames[k]);
}

Outcome stop_at(Outcome o, std::size_t k, std::string_view fault) {
  o.failed = k;
  o.prefix = cp1251("progonka: ") + name(k) + cp1251(": «");
  o.fault = cp1251(std::string("» — ") + std::string(fault));
  return o;
}

// Reads the input by the rules, as far as the dialogue may go.
Outcome expected(std::string_view input) {
  Outcome o;
  const std::vector<sweep::fuzz::Span> tokens = sweep::fuzz::split(input);
  for (std::size_t k = 0; k < 11; ++k) {
    if (k == tokens.size()) {
      o.failed = k;
      o.prefix = cp1251("progonka: ввод закончился, не введено значение: ") + name(k) + "\n";
      o.last_end = input.size();
      return o;
    }
    const std::string_view t = input.substr(tokens[k].begin, tokens[k].end - tokens[k].begin);
    o.last_end = tokens[k].end;
    const bool decimal = sweep::fuzz::is_decimal(t);
    const bool comma = sweep::fuzz::is_comma_decimal(t);
    if (k == 0) {
      if (sweep::fuzz::is_whole(t)) {
        o.N = sweep::fuzz::whole_value(t);
        if (o.N < 1 || o.N > 2147483647) return stop_at(o, k, "должно быть от 1 до 2147483647");
        const std::uint64_t bytes =
            sweep::pipeline::Pipeline::bytes_for(static_cast<std::int32_t>(o.N), kOneThread);
        if (bytes > kMemory) {
          // What the host says the run needs: the address space it holds and the
          // storage of one thread.
          const std::uint64_t needs = kMapped + sweep::pipeline::Pipeline::bytes_alone(
                                                    static_cast<std::int32_t>(o.N), kOneThread);
          const std::uint64_t mebibytes = (needs + (1u << 20) - 1) >> 20;
          return stop_at(o, k,
                         "не хватает памяти для контрольных точек обратного хода: запуску нужно " +
                             std::to_string(mebibytes) + " МиБ адресного пространства");
        }
      } else {
        return stop_at(o, k, decimal || comma ? "не целое число" : "не число");
      }
    } else if (decimal) {
      const double v = sweep::fuzz::real_value(t);
      if (!std::isfinite(v))
        return stop_at(o, k, "по модулю больше наибольшего числа double, 1.79769e+308");
      if (k == 1) o.x1 = v;
      if (k == 2) o.xn = v;
    } else {
      return stop_at(o, k, comma ? "не число; дробную часть отделяйте точкой" : "не число");
    }
  }
  return o;
}

std::string general6(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.6g", v);
  return s;
}

double rounded6(double v) {
  return sweep::fuzz::real_value(general6(v));
}

// The lines after the header: each a number as %.6g writes it, between the
// ends as they are written (rounding to six digits keeps the order), at most
// one for each of the nodes 3 to N - 1.
void check_listing(std::string_view lines, const Outcome& o) {
  std::int64_t count = 0;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    check(end != std::string_view::npos && end > 0, "each listed value is a line");
    const std::string line(lines.substr(0, end));
    lines.remove_prefix(end + 1);
    char* stop = nullptr;
    const double v = std::strtod(line.c_str(), &stop);
    check(*stop == '\0' && general6(v) == line, "a listed value is a number as %.6g writes it");
    check(o.x1 < o.xn && rounded6(o.x1) <= v && v <= rounded6(o.xn),
          "a listed value lies between x1 and xn");
    ++count;
  }
  check(count <= (o.N > 3 ? o.N - 3 : 0), "no more values than nodes 3 to N - 1");
}

// One line, with nothing in it that would act or hide rather than show: no
// control byte, and none of 0x98 (no character), the no-break space and the soft hyphen.
bool is_plain_line(std::string_view s) {
  if (s.empty() || s.back() != '\n') return false;
  s.remove_suffix(1);
  return std::none_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || b == 0x98 || b == 0xA0 || b == 0xAD;
  });
}

// A terminal hands over what is typed a line at a time.
std::vector<std::string> lines_of(std::string_view input) {
  std::vector<std::string> lines;
  while (!input.empty()) {
    const std::size_t n = std::min(input.find('\n'), input.size() - 1) + 1;
    lines.emplace_back(input.substr(0, n));
    input.remove_prefix(n);
  }
  return lines;
}

// Reads the dialogue needs: each line up to the one where the last token read
// ends, and one more that finds the input ended when it ends there.
std::size_t reads_needed(const std::vector<std::string>& lines, std::size_t last_end,
                         std::size_t size) {
  std::size_t reads = 0, start = 0;
  for (const std::string& line : lines) {
    if (start > last_end) break;
    ++reads;
    start += line.size();
  }
  return reads + (last_end == size ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = lines_of(input);
  sweep::testing::FakeHost host(lines);
  host.memory = kMemory;
  host.mapped = kMapped;

  const int status = sweep::run(host, {.solve = kOneThread});

  static const std::vector<std::string> kPrompts = [] {
    std::vector<std::string> first;  // first[k]: the first k prompts
    for (std::size_t k = 0; k <= 6; ++k)
      first.push_back(sweep::testing::prompts(k));
    return first;
  }();
  static const std::string kDialogue = kPrompts[6] + cp1251(sweep::testing::kHeader);
  const Outcome o = expected(input);
  const std::string& out = host.out();
  const std::string& err = host.err();
  check(host.locale_calls == 1 && host.pauses == 1, "one locale setting and one pause");
  check(host.out_at_pause == out.size() && host.err_at_pause == err.size(),
        "everything is written before the pause");
  for (std::size_t at : host.out_at_reads())
    check(std::any_of(kPrompts.begin() + 1, kPrompts.end(),
                      [at](const std::string& p) { return p.size() == at; }),
          "each read comes after whole prompts");
  // Beyond the reader's buffer a line would take more than one read.
  if (size < (1u << 16))
    check(host.out_at_reads().size() == reads_needed(lines, o.last_end, size),
          "no read beyond the token needed");

  if (o.failed == 11) {
    check(status == 0, "status 0 when all eleven values are numbers");
    check(err.empty(), "nothing on the error stream after a good run");
    check(out.starts_with(kDialogue), "six prompts and the header");
    check_listing(std::string_view(out).substr(kDialogue.size()), o);

    // On threads: the same bytes.
    sweep::testing::FakeHost on_threads(lines);
    const int threaded_status =
        sweep::run(on_threads, {.solve = threaded(input.substr(o.last_end))});
    check(threaded_status == status && on_threads.out() == out && on_threads.err() == err,
          "a run on threads gives what a run on one thread gives");
    return 0;
  }
  check(status == 1, "status 1 after bad or missing input");
  check(out == kPrompts[sweep::testing::prompts_before(o.failed)],
        "the output stops at the prompt of the failed value");
  check(err.starts_with(o.prefix), "the message names the failed value");
  check(err.find(o.fault, o.prefix.size()) != std::string::npos, "the message says what is wrong");
  check(is_plain_line(err), "the message is one line that shows what it holds");
  return 0;
}
