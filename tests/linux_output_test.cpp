// The Linux host's standard output taking several pieces in one call: whatever
// the system takes of them at a time, every byte goes out once, in order.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/linux_host.hpp"

namespace sweep::host {
namespace {

using namespace std::chrono_literals;

// Pieces of many lengths, some empty, more of them than one system call takes,
// and together many times what a pipe holds.
std::vector<std::string> some_pieces() {
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < 300; ++i)
    pieces.emplace_back(i % 7 == 3 ? 0 : (i * 7919) % 20000, static_cast<char>('a' + i % 26));
  return pieces;
}

struct Written {
  bool ok;
  std::string bytes;  // what the reader got
};

// Writes pieces to the host's standard output, made the write end of a pipe
// (non-blocking if asked) whose reader starts after a while and reads in small
// bites; with close_reader, the reader closes its end at once instead.
Written write_through_pipe(const std::vector<std::string>& pieces, bool nonblocking,
                           bool close_reader = false) {
  int ends[2];
  if (::pipe(ends) != 0) return {false, "no pipe"};
  if (nonblocking) ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  std::string got;
  std::thread reader([&] {
    if (close_reader) {
      ::close(ends[0]);
      return;
    }
    std::this_thread::sleep_for(50ms);
    char bite[1000];
    for (ssize_t n; (n = ::read(ends[0], bite, sizeof bite)) > 0;)
      got.append(bite, static_cast<std::size_t>(n));
    ::close(ends[0]);
  });
  if (close_reader) reader.join();

  std::vector<std::string_view> views(pieces.begin(), pieces.end());
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  bool ok = false;
  {
    LinuxHost host;
    ok = host.output().write_pieces(views);
  }
  ::dup2(saved, STDOUT_FILENO);  // the pipe's last write end goes: the reader ends
  ::close(saved);
  if (reader.joinable()) reader.join();
  return {ok, got};
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces)
    all += piece;
  return all;
}

TEST(LinuxOutput, PiecesReachABlockingPipeWholeAndInOrder) {
  const std::vector<std::string> pieces = some_pieces();
  const Written w = write_through_pipe(pieces, false);
  EXPECT_TRUE(w.ok);
  EXPECT_TRUE(w.bytes == joined(pieces)) << w.bytes.size() << " bytes of " << joined(pieces).size();
}

TEST(LinuxOutput, PiecesReachANonBlockingPipeWholeAndInOrder) {
  const std::vector<std::string> pieces = some_pieces();
  const Written w = write_through_pipe(pieces, true);
  EXPECT_TRUE(w.ok);
  EXPECT_TRUE(w.bytes == joined(pieces)) << w.bytes.size() << " bytes of " << joined(pieces).size();
}

TEST(LinuxOutput, OnlyEmptyPiecesWriteNothing) {
  const Written w = write_through_pipe({"", "", ""}, false);
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.bytes, "");
}

TEST(LinuxOutput, PiecesNoOneReadsAreAFailure) {
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  const Written w = write_through_pipe(some_pieces(), false, true);
  std::signal(SIGPIPE, previous);
  EXPECT_FALSE(w.ok);
}

}  // namespace
}  // namespace sweep::host
