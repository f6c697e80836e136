#include "io/token_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sweep::io {
namespace {

// Serves the chunks one per read; -1 stands for a read error.
struct Chunks final : Input {
  explicit Chunks(std::vector<std::string> c, bool fail_at_end = false)
      : chunks(std::move(c)), error_at_end(fail_at_end) {}
  // Once the chunks are used up, each further call gives the same 0 or -1 and is still counted, so
  // asking again after the end shows in `reads`.
  std::ptrdiff_t read(std::span<char> into) override {
    ++reads;
    if (next == chunks.size()) return error_at_end ? -1 : 0;
    const std::string& c = chunks[next++];
    EXPECT_LE(c.size(), into.size());
    std::memcpy(into.data(), c.data(), c.size());
    return static_cast<std::ptrdiff_t>(c.size());
  }
  std::vector<std::string> chunks;
  bool error_at_end;
  std::size_t next = 0;
  int reads = 0;
};

// Stops at the first status that is not a token, so an error ends the list just as the end of the
// input does.
std::vector<std::string> all_tokens(TokenReader& r) {
  std::vector<std::string> out;
  std::string_view t;
  while (r.next(t) == TokenReader::Status::token)
    out.emplace_back(t);
  return out;
}

TEST(TokenReader, SplitsOnEveryKindOfWhitespace) {
  Chunks in({" 6\t0\r\n6\v0\f1 \n\n 0"});
  TokenReader r(in);
  EXPECT_EQ(all_tokens(r), (std::vector<std::string>{"6", "0", "6", "0", "1", "0"}));
}

TEST(TokenReader, JoinsATokenSplitAcrossReads) {
  // Four reads complete "123.5e1" and leave "7"; the fifth, empty, ends "7". The next call must
  // report the end from memory: one more read would make the count 6 and bring in "8".
  Chunks in({"12", "3.", "5e", "1 7", "", "8"});
  TokenReader r(in);
  // An empty read is the end of the input: nothing is read after it.
  EXPECT_EQ(all_tokens(r), (std::vector<std::string>{"123.5e1", "7"}));
  EXPECT_EQ(in.reads, 5);
}

TEST(TokenReader, ReadsNoFurtherThanTheTokenNeeds) {
  Chunks in({"6\n", "0 6\n"});
  TokenReader r(in);
  std::string_view t;
  ASSERT_EQ(r.next(t), TokenReader::Status::token);
  EXPECT_EQ(t, "6");
  EXPECT_EQ(in.reads, 1);  // the line break ended the token: no wait for the next line
  ASSERT_EQ(r.next(t), TokenReader::Status::token);
  ASSERT_EQ(r.next(t), TokenReader::Status::token);
  EXPECT_EQ(t, "6");
  EXPECT_EQ(in.reads, 2);
}

TEST(TokenReader, SkipsAByteOrderMarkAtTheStartOnly) {
  // A mark counts when it is cut across reads, and alone it gives no token. After a space or a
  // token, or with its third byte missing, its bytes stay part of the token.
  const struct {
    std::vector<std::string> chunks;
    std::vector<std::string> tokens;
  } cases[] = {
      {{"\xEF\xBB\xBF"
        "6 0"},
       {"6", "0"}},
      {{"\xEF", "\xBB",
        "\xBF"
        "6"},
       {"6"}},
      {{"\xEF\xBB\xBF"}, {}},
      {{"6 \xEF\xBB\xBF"
        "0"},
       {"6",
        "\xEF\xBB\xBF"
        "0"}},
      {{"\xEF\xBB"
        "6"},
       {"\xEF\xBB"
        "6"}},
      {{" \xEF\xBB\xBF"
        "6"},
       {"\xEF\xBB\xBF"
        "6"}},
  };
  for (const auto& c : cases) {
    Chunks in(c.chunks);
    TokenReader r(in);
    EXPECT_EQ(all_tokens(r), c.tokens);
  }
}

TEST(TokenReader, AShortFirstLineIsNotHeldForTheMark) {
  // The first read brings two bytes, fewer than the mark's three, but "6" cannot begin a mark, so
  // no second read is needed to decide.
  Chunks in({"6\n", "0\n"});
  TokenReader r(in);
  std::string_view t;
  ASSERT_EQ(r.next(t), TokenReader::Status::token);
  EXPECT_EQ(in.reads, 1);
}

TEST(TokenReader, EndAndError) {
  Chunks empty({});
  TokenReader at_end(empty);
  std::string_view t;
  EXPECT_EQ(at_end.next(t), TokenReader::Status::end);
  EXPECT_EQ(empty.reads, 1);

  Chunks spaces({"  \n\t"});
  TokenReader blank(spaces);
  EXPECT_EQ(blank.next(t), TokenReader::Status::end);

  // The space already ends "6", so the failed read is reported by the following call and the token
  // is not lost.
  Chunks failing({"6 "}, true);
  TokenReader broken(failing);
  EXPECT_EQ(broken.next(t), TokenReader::Status::token);
  EXPECT_EQ(broken.next(t), TokenReader::Status::error);
}

TEST(TokenReader, CutsAnOverlongToken) {
  // One character over the limit, and the limit falls inside the second chunk: its first "2" is
  // kept, the other is cut.
  Chunks in({std::string(TokenReader::kMaxToken - 1, '1'), "22", " 3"});
  TokenReader r(in);
  std::string_view t;
  ASSERT_EQ(r.next(t), TokenReader::Status::token);
  EXPECT_TRUE(r.overlong());
  EXPECT_EQ(t.size(), TokenReader::kMaxToken);

  Chunks fits({std::string(TokenReader::kMaxToken, '1'), " 3"});
  TokenReader exact(fits);
  ASSERT_EQ(exact.next(t), TokenReader::Status::token);
  EXPECT_FALSE(exact.overlong());
  EXPECT_EQ(t.size(), TokenReader::kMaxToken);
  ASSERT_EQ(exact.next(t), TokenReader::Status::token);
  EXPECT_EQ(t, "3");
}

// Cut where a read ends, the token still goes on in the next read: that rest is
// no token of its own.
TEST(TokenReader, DropsTheRestOfAnOverlongTokenAcrossReads) {
  Chunks in({std::string(TokenReader::kMaxToken + 1, '1'), "23", "45 6"});
  TokenReader r(in);
  std::string_view t;
  ASSERT_EQ(r.next(t), TokenReader::Status::token);
  EXPECT_TRUE(r.overlong());
  EXPECT_EQ(t, std::string(TokenReader::kMaxToken, '1'));
  ASSERT_EQ(r.next(t), TokenReader::Status::token);
  EXPECT_FALSE(r.overlong());
  EXPECT_EQ(t, "6");
}

// A numeral is read whole, across reads and far beyond the text kept of it.
TEST(TokenReader, ReadsANumeralOfAnyLengthWhole) {
  const std::string zeros(3 * TokenReader::kMaxToken, '0');
  std::vector<std::string> chunks{"-", zeros + "2.", "5", "e-0001 7"};
  // Joined, the chunks spell -2.5e-1 padded with long runs of zeros, so the value is -0.25.
  chunks[0] += zeros;
  chunks[2] += zeros;
  chunks[3].insert(0, zeros);
  Chunks in(chunks);
  TokenReader r(in);
  std::string_view t;
  ASSERT_EQ(r.next(t), TokenReader::Status::token);
  EXPECT_TRUE(r.overlong());
  // The text kept is just the sign and zeros, so the value below can only come from digits read
  // after the cut.
  EXPECT_EQ(t, chunks[0].substr(0, TokenReader::kMaxToken));
  double v = 0;
  EXPECT_EQ(r.numeral().real(v), format::NumberFault::none);
  EXPECT_EQ(v, -0.25);
  std::int32_t n = 0;
  EXPECT_EQ(r.numeral().count(n), format::NumberFault::not_whole);

  ASSERT_EQ(r.next(t), TokenReader::Status::token);  // the next token starts afresh
  EXPECT_FALSE(r.overlong());
  EXPECT_EQ(r.numeral().count(n), format::NumberFault::none);
  EXPECT_EQ(n, 7);
}

TEST(TokenReader, SaysWhetherTheInputWasMarkedAsUtf8) {
  const struct {
    std::vector<std::string> chunks;
    bool marked;
  } cases[] = {
      {{"\xEF\xBB\xBF"
        "6"},
       true},
      {{"\xEF", "\xBB\xBF", "6"}, true},
      {{"6 \xEF\xBB\xBF"}, false},
      {{"\xEF\xBB"
        "6"},
       false},
  };
  for (const auto& c : cases) {
    Chunks in(c.chunks);
    TokenReader r(in);
    std::string_view t;
    EXPECT_EQ(r.next(t), TokenReader::Status::token);
    EXPECT_EQ(r.marked_utf8(), c.marked) << c.chunks[0];
  }
}

// What is left of the first token's line is dropped, its line break too (a line
// feed, or a carriage return alone, as Enter sends it where the terminal does not
// turn it into a line feed); the line is read on where it goes on in a later
// read, and no further. What was dropped is told: white space alone, or more.
// Before it, holds_more tells what the bytes read so far hold beyond the token.
TEST(TokenReader, DropsTheRestOfATokensLine) {
  using Rest = TokenReader::Rest;
  const struct {
    std::vector<std::string> chunks;
    bool fails_at_end;
    bool more;  // what holds_more returns after the first token
    Rest rest;  // what drop_line returns
    int reads;  // reads made by then
    std::vector<std::string> after;
  } cases[] = {
      {{"x 1 2\n3 4\n"}, false, true, Rest::text, 1, {"3", "4"}},
      {{"x\n", "3\n"}, false, false, Rest::blank, 1, {"3"}},
      {{"x \t\v\n", "3\n"}, false, false, Rest::blank, 1, {"3"}},
      {{"x", " ", "\n3\n"}, false, false, Rest::blank, 3, {"3"}},
      {{"x", " ", "1\n3\n"}, false, false, Rest::text, 3, {"3"}},
      {{"x 1", " 2", "\n3\n", "4\n"}, false, true, Rest::text, 3, {"3", "4"}},
      {{"x 1"}, false, true, Rest::text, 2, {}},
      {{"x "}, false, false, Rest::blank, 2, {}},
      {{"x 1"}, true, true, Rest::error, 2, {}},
      {{"x 1 2\r3 4\r"}, false, true, Rest::text, 1, {"3", "4"}},
      {{"x 1", " 2\r", "3\r", "4\r"}, false, true, Rest::text, 2, {"3", "4"}},
      {{"x\r\n3\r\n"}, false, true, Rest::blank, 1, {"3"}},  // more read, on the next line
      {{"x 1\r\n3\r\n"}, false, true, Rest::text, 1, {"3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunks[0] + (c.chunks.size() > 1 ? c.chunks[1] : ""));
    Chunks in(c.chunks, c.fails_at_end);
    TokenReader r(in);
    std::string_view t;
    ASSERT_EQ(r.next(t), TokenReader::Status::token);
    EXPECT_EQ(t, "x");
    EXPECT_EQ(r.holds_more(), c.more);
    EXPECT_EQ(r.drop_line(), c.rest);
    EXPECT_EQ(in.reads, c.reads);
    if (c.rest != Rest::error) {
      EXPECT_EQ(all_tokens(r), c.after);
    }
  }
}

}  // namespace
}  // namespace sweep::io
