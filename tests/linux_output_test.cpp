// The Linux host's output descriptors: several pieces taken in one call, whatever
// the system takes of them at a time, every byte once and in order; the texts
// converted to the set chosen for the locale; a failure remembered with its reason.

#include <fcntl.h>
#include <iconv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cp1251.hpp"
#include "host/linux_charset.hpp"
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

// The set the texts go out in: the locale's where it has Cyrillic and keeps
// ASCII as it is, UTF-8 otherwise; UTF-8 in its place where its conversion
// cannot be opened.
TEST(Charset, ForTheTextsOfALocale) {
  const struct {
    const char* locale_set;
    const char* chosen;
    bool fell_back;
  } cases[] = {
      {"UTF-8", "UTF-8", false},
      {"CP1251", "CP1251", false},
      {"KOI8-R", "KOI8-R", false},
      {"ISO-8859-5", "ISO-8859-5", false},
      {"ANSI_X3.4-1968", "UTF-8", false},  // the C locale's: no Cyrillic
      {"ISO-8859-1", "UTF-8", false},
      {"IBM1025", "UTF-8", false},  // Cyrillic, but not ASCII for ASCII
      {"UTF-16", "UTF-8", false},
      {"NO-SUCH-SET", "UTF-8", true},
  };
  for (const auto& c : cases) {
    const TextsCharset texts = charset_for_texts(c.locale_set);
    EXPECT_STREQ(texts.name, c.chosen) << c.locale_set;
    EXPECT_EQ(texts.fell_back, c.fell_back) << c.locale_set;
  }
}

// Windows-1251 text as the system converts it to another set, spelling what the
// set lacks as it can.
std::string converted(std::string_view text, const char* to) {
  const iconv_t cd = iconv_open((std::string(to) + "//TRANSLIT").c_str(), "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "no conversion to " + std::string(to);
  std::string out(4 * text.size(), '\0');
  char* src = const_cast<char*>(text.data());
  std::size_t left = text.size();
  char* dst = out.data();
  std::size_t room = out.size();
  iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

// What a reader of a pipe gets from an FdOutput that converts to charset.
struct Read {
  bool ok;
  std::string bytes;
};

template <class Write>
Read through_converting_output(const char* charset, Write&& write) {
  int ends[2];
  if (::pipe(ends) != 0) return {false, "no pipe"};
  std::string got;
  std::thread reader([&] {
    char bite[1000];
    for (ssize_t n; (n = ::read(ends[0], bite, sizeof bite)) > 0;)
      got.append(bite, static_cast<std::size_t>(n));
    ::close(ends[0]);
  });
  bool ok = false;
  {
    FdOutput out(ends[1]);
    out.convert_to(charset);
    ok = write(out);
  }
  ::close(ends[1]);
  reader.join();
  return {ok, got};
}

// Texts among numbers, a piece at a time and many at once: the texts come out
// in the set, the numbers as they are, in order, whatever the mix of pieces.
TEST(LinuxOutput, ConvertsTextsAndPassesNumbers) {
  const std::string words = testing::cp1251("Значения y, удовлетворяющие условию: «ё» — …\n");
  std::vector<std::string> pieces = some_pieces();
  pieces.insert(pieces.begin() + 3, words);
  pieces.insert(pieces.begin() + 100, "12.5\n" + words + "0.75\n");
  pieces.push_back(words);
  const std::vector<std::string_view> views(pieces.begin(), pieces.end());
  for (const char* charset : {"UTF-8", "KOI8-R", "CP1251"}) {
    SCOPED_TRACE(charset);
    const std::string expected = converted(joined(pieces), charset);
    const Read many =
        through_converting_output(charset, [&](FdOutput& out) { return out.write_pieces(views); });
    EXPECT_TRUE(many.ok);
    EXPECT_TRUE(many.bytes == expected) << many.bytes.size() << " bytes of " << expected.size();
    const Read one = through_converting_output(charset, [&](FdOutput& out) {
      for (const std::string_view piece : views)
        if (!out.write(piece)) return false;
      return true;
    });
    EXPECT_TRUE(one.ok);
    EXPECT_TRUE(one.bytes == expected) << one.bytes.size() << " bytes of " << expected.size();
  }
}

// What an FdOutput that converts to charset hands the system, call by call:
// the calls to a socket that keeps each one's bytes apart.
template <class Write>
std::vector<std::string> calls_through_socket(const char* charset, Write&& write) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return {"no socket"};
  {
    FdOutput out(ends[1]);
    EXPECT_TRUE(out.convert_to(charset));
    EXPECT_TRUE(write(out));
  }
  ::shutdown(ends[1], SHUT_WR);
  std::vector<std::string> calls;
  char bite[4096];
  for (ssize_t n; (n = ::recv(ends[0], bite, sizeof bite, 0)) > 0;)
    calls.emplace_back(bite, static_cast<std::size_t>(n));
  ::close(ends[0]);
  ::close(ends[1]);
  return calls;
}

// A text goes out in one call whatever its set, not one a word: a reader of a
// socket that keeps each call's bytes apart gets each line whole, in one read,
// and a message on a stream that others write to is not cut up among theirs.
TEST(LinuxOutput, ATextGoesOutInOneCall) {
  const std::string message = testing::cp1251(
      "progonka: левая граница отрезка: «0,5» — не число; дробную часть отделяйте точкой: 0.5\n");
  for (const char* charset : {"UTF-8", "KOI8-R", "CP1251"}) {
    SCOPED_TRACE(charset);
    const std::vector<std::string> calls =
        calls_through_socket(charset, [&](FdOutput& out) { return out.write(message); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], converted(message, charset));
  }
}

// A message with a system's text in it goes out in one call too: the program's
// bytes converted, the system's as they are, being in the set already.
TEST(LinuxOutput, ASystemsTextGoesOutAsItIsInTheSameCall) {
  const std::string before = testing::cp1251("progonka: ошибка записи в стандартный вывод: ");
  const std::string system = "\x84\xA7\x84\xD0 \xC3\xA4";  // bytes of no one set
  for (const char* charset : {"UTF-8", "KOI8-R", "CP1251"}) {
    SCOPED_TRACE(charset);
    const std::vector<std::string> calls = calls_through_socket(
        charset, [&](FdOutput& out) { return out.write_with_system(before, system, "\n"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], converted(before, charset) + system + "\n");
  }
}

// A write that fails keeps the system's reason, converted or not.
TEST(LinuxOutput, AFailedWriteKeepsItsReason) {
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  const std::string text = testing::cp1251("Введите число узлов: ");
  for (const char* charset : {"UTF-8", "CP1251"}) {
    SCOPED_TRACE(charset);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    FdOutput to_full(full);
    to_full.convert_to(charset);
    EXPECT_EQ(to_full.failure(), 0);
    EXPECT_FALSE(to_full.write(text));
    EXPECT_EQ(to_full.failure(), ENOSPC);
    ::close(full);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    FdOutput to_no_reader(ends[1]);
    to_no_reader.convert_to(charset);
    const std::vector<std::string_view> numbers(3, "1.5\n");
    EXPECT_FALSE(to_no_reader.write_pieces(numbers));
    EXPECT_EQ(to_no_reader.failure(), EPIPE);
    ::close(ends[1]);

    FdOutput to_closed(ends[1]);  // closed just now
    EXPECT_FALSE(to_closed.write("1.5\n"));
    EXPECT_EQ(to_closed.failure(), EBADF);
  }
  std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace sweep::host
