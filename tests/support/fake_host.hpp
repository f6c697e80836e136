#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/windows1251.hpp"
#include "host/host.hpp"
#include "machine/memory.hpp"
#include "recorder.hpp"

namespace sweep::testing {

// A progress line on a console in memory: each line shown goes to `err` as "\r"
// and its text, an erase as "\r", spaces over the line and "\r". The window is
// widths[k] columns wide at the k-th look at it (the last width from then on).
struct FakeLine final : host::ProgressLine {
  explicit FakeLine(Recorder& e) : err(e) {}
  std::size_t width() override {
    const std::size_t w = widths[std::min(looks, widths.size() - 1)];
    ++looks;
    return w;
  }
  bool show(std::string_view text) override {
    if (at_show) at_show();
    const bool fails = fail_from >= 0 && shows >= fail_from;
    ++shows;
    if (fails) return false;
    shown = text.size();
    std::string line(1, '\r');
    line += text;
    return err.write(line);
  }
  bool erase() override {
    ++erases;
    if (shown == 0) return true;
    std::string blank(shown + 2, ' ');
    blank.front() = blank.back() = '\r';
    shown = 0;
    return err.write(blank);
  }
  Recorder& err;
  std::vector<std::size_t> widths{79};
  std::size_t looks = 0;
  int shows = 0, erases = 0;
  int fail_from = -1;     // the show that the terminal takes nothing of, and every later one
  std::size_t shown = 0;  // columns on screen
  std::function<void()> at_show;  // called first at each show, on the thread that shows
};

// A console in memory. Input comes in the given chunks, one per read, as a
// terminal hands over one line at a time; a read after the last chunk is taken
// as a wait for input no one will type, and counted. Typed bytes are taken as
// they are, Windows-1251, or as UTF-8 when the input began marked as such.
class FakeHost final : public host::Host {
 public:
  explicit FakeHost(std::vector<std::string> chunks) : in_(std::move(chunks), out_) {}
  explicit FakeHost(std::string input) : FakeHost(std::vector<std::string>{std::move(input)}) {}
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  void set_locale() override { ++locale_calls; }
  io::Input& input() override { return in_; }
  io::Output& output() override { return out_; }
  io::Output& errors() override { return err_; }
  int exponent_digits() override { return exponent_width; }
  host::ProgressLine* progress_line() override { return progress ? &line : nullptr; }
  bool memory_holds(std::uint64_t bytes) override { return bytes <= memory; }
  std::uint64_t address_space_with(std::uint64_t more) override {
    return mapped == 0 ? 0 : mapped + more;
  }
  unsigned cores() override { return core_count; }
  unsigned max_threads() override { return thread_cap; }
  std::uint64_t storage() override { return storage_bytes; }
  bool slash_options() override { return slash; }
  bool interactive_input() override { return terminal; }
  // A file in `files` opens, and reads as that text in one chunk; any other
  // path fails, for reason kNoSuchFile.
  static constexpr int kNoSuchFile = 2;
  bool open_problem(const char* path, int& failure) override {
    ++opens;
    const auto file = files.find(path);
    if (file == files.end()) {
      failure = kNoSuchFile;
      return false;
    }
    in_.chunks = {file->second};
    in_.next = 0;
    terminal = false;
    opened = path;
    return true;
  }
  const char* problem() override { return opened; }
  // The whole file: its bytes in whole_file() until the commit, then in
  // files_written under its path; made and committed, or not, for the reasons
  // create_failure and commit_failure say (0: it is).
  io::Output* create_whole_file(const char* path, int& failure) override {
    ++whole_creates;
    if (create_failure != 0) {
      failure = create_failure;
      return nullptr;
    }
    whole_ = Recorder{};
    whole_.fail_from = whole_fail_from;
    whole_.reason = whole_reason;
    whole_path = path;
    whole_open = true;
    return &whole_;
  }
  bool commit_whole_file(int& failure) override {
    ++whole_commits;
    whole_open = false;
    failure = commit_failure != 0 ? commit_failure : whole_.failed_with;
    if (failure != 0) return false;
    files_written[whole_path] = whole_.bytes;
    return true;
  }
  void discard_whole_file() override {
    ++whole_discards;
    whole_open = false;
  }
  const Recorder& whole_file() const { return whole_; }
  bool output_is_terminal() override { return output_terminal; }
  bool reads_end_lines() override { return whole_lines; }
  void input_began(bool utf8_marked) override {
    ++began_calls;
    marked = utf8_marked;
  }
  std::string typed_text(std::string_view typed) override {
    return marked ? format::utf8_to_windows1251(typed) : std::string(typed);
  }
  // A reason's text names its number: "reason 28"; kTextless has none.
  static constexpr int kTextless = 1234;
  std::string error_text(int failure) override {
    return failure == kTextless ? std::string() : "reason " + std::to_string(failure);
  }
  bool pause(std::string_view prompt, io::Output&) override {
    ++pauses;
    pause_prompt = prompt;
    out_at_pause = out_.bytes.size();
    err_at_pause = err_.bytes.size();
    return true;
  }

  const std::string& out() const { return out_.bytes; }
  const std::string& err() const { return err_.bytes; }
  int waits() const { return in_.waits; }
  // Output length at each read: what had been written when the program asked for input.
  const std::vector<std::size_t>& out_at_reads() const { return in_.out_at_reads; }
  // Writes to standard output so far, failed ones too.
  int out_writes() const { return out_.writes; }
  // The n-th write to standard output and every later one fails, for the reason
  // numbered `reason` (0: none known).
  void fail_output_from(int n, int reason = 0) {
    out_.fail_from = n;
    out_.reason = reason;
  }
  // A read after the last chunk fails, for the reason numbered `reason`, rather
  // than waiting.
  void fail_input(int reason) { in_.fails_with = reason; }

  std::uint64_t memory = std::numeric_limits<std::uint64_t>::max();
  // The address space the process holds when N is read: address_space_with adds
  // to it what the run is to have besides; 0, a host that cannot say.
  std::uint64_t mapped = std::uint64_t{6} << 20;
  // Whether standard output goes to the terminal the input is typed at.
  bool output_terminal = true;
  bool progress = false;     // whether a long run shows how far it is, on line
  bool slash = false;        // whether "/" begins an option
  bool terminal = false;     // whether someone types the input at a terminal
  bool whole_lines = false;  // whether its echo has ended the line whenever a read returns
  int began_calls = 0;       // how often the run told how the input began
  bool marked = false;       // what it told
  int exponent_width = 2;
  unsigned core_count = 4;                               // the cores the process may run on
  unsigned thread_cap = 17;                              // the most threads a run may start
  std::uint64_t storage_bytes = machine::kSolveStorage;  // what a solve's buffers may take
  int locale_calls = 0;
  std::map<std::string, std::string, std::less<>> files;  // what open_problem opens
  int opens = 0;                                          // how often it was called
  const char* opened = nullptr;                           // the path it opened
  int create_failure = 0, commit_failure = 0;             // the reasons they fail for; 0: none
  // The write to the whole file that fails, and every later one (-1: none), for whole_reason.
  int whole_fail_from = -1, whole_reason = 0;
  int whole_creates = 0, whole_commits = 0, whole_discards = 0;
  bool whole_open = false;  // made, neither committed nor discarded
  std::string whole_path;   // the path it was made for
  std::map<std::string, std::string, std::less<>> files_written;  // committed, by path
  int pauses = 0;
  std::string pause_prompt;  // what the run gave the pause to show
  std::size_t out_at_pause = 0, err_at_pause = 0;

 private:
  struct Source final : io::Input {
    Source(std::vector<std::string> c, const Recorder& o) : chunks(std::move(c)), out(o) {}
    std::ptrdiff_t read(std::span<char> into) override {
      out_at_reads.push_back(out.bytes.size());
      if (next == chunks.size() && fails_with != 0) {
        failed_with = fails_with;
        return -1;
      }
      if (next == chunks.size()) {
        ++waits;
        return 0;
      }
      std::string& chunk = chunks[next];
      const std::size_t n = std::min(into.size(), chunk.size());
      std::memcpy(into.data(), chunk.data(), n);
      chunk.erase(0, n);
      if (chunk.empty()) ++next;
      return static_cast<std::ptrdiff_t>(n);
    }
    int failure() const override { return failed_with; }
    std::vector<std::string> chunks;
    std::size_t next = 0;
    int waits = 0;
    int fails_with = 0, failed_with = 0;
    std::vector<std::size_t> out_at_reads;
    const Recorder& out;
  };

  Recorder out_, err_, whole_;
  Source in_;

 public:
  FakeLine line{err_};
};

}  // namespace sweep::testing
