// The token reader and the number parsing over arbitrary bytes, handed over in
// reads of arbitrary sizes, held against the input rules: a token of any length
// is read whole as a number, and its text is kept up to TokenReader::kMaxToken.
//
// The fuzz input: one byte k, then k % 8 read sizes (16 bits, little-endian),
// taken in turn; the rest is what the console delivers. A size of 0 ends the
// input there, 0xFFFF makes that read fail; with no sizes a read takes all it can.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "format/parse.hpp"
#include "io/token_reader.hpp"
#include "rules.hpp"

namespace {

using sweep::format::NumberFault;
using sweep::fuzz::check;
using sweep::io::TokenReader;

constexpr std::uint16_t kEnd = 0, kFail = 0xFFFF;

class Console final : public sweep::io::Input {
 public:
  Console(std::string_view bytes, std::vector<std::uint16_t> sizes)
      : bytes_(bytes), sizes_(std::move(sizes)) {}

  std::ptrdiff_t read(std::span<char> into) override {
    check(!ended_, "no read after the input has ended");
    ++reads;
    last_start = pos_;
    if (left_ == 0) {
      const std::uint16_t size = next_size();
      if (size == kEnd) {
        ended_ = true;
        return 0;
      }
      if (size == kFail) return -1;
      left_ = std::min<std::size_t>(size, bytes_.size() - pos_);
    }
    const std::size_t n = std::min(left_, into.size());
    std::memcpy(into.data(), bytes_.data() + pos_, n);
    pos_ += n;
    left_ -= n;
    return static_cast<std::ptrdiff_t>(n);
  }

  // How far the input goes before it ends or a read fails, and whether one fails.
  std::pair<std::size_t, bool> reach() const {
    if (sizes_.empty()) return {bytes_.size(), false};
    std::size_t at = 0;
    for (std::size_t turn = 0; at < bytes_.size(); ++turn) {
      const std::uint16_t size = sizes_[turn % sizes_.size()];
      if (size == kEnd || size == kFail) return {at, size == kFail};
      at += size;
    }
    return {bytes_.size(), false};
  }

  int reads = 0;
  std::size_t last_start = 0;  // where in the input the last read began

 private:
  std::uint16_t next_size() {
    if (pos_ == bytes_.size()) return kEnd;
    if (sizes_.empty())
      return static_cast<std::uint16_t>(std::min<std::size_t>(bytes_.size() - pos_, kFail - 1));
    return sizes_[turn_++ % sizes_.size()];
  }

  std::string_view bytes_;
  std::vector<std::uint16_t> sizes_;
  std::size_t pos_ = 0, left_ = 0, turn_ = 0;
  bool ended_ = false;
};

constexpr std::int32_t kUntouchedCount = 12345;
constexpr double kUntouched = -0.1234;

// N: a sign and digits within the signed 32-bit range (the dialogue then asks for
// 1 up), of any length; f and v are what the program made of token t.
void check_count(std::string_view t, NumberFault f, std::int32_t v) {
  if (sweep::fuzz::is_whole(t)) {
    const std::int64_t w = sweep::fuzz::whole_value(t);
    if (w >= INT32_MIN && w <= INT32_MAX) {
      check(f == NumberFault::none && v == w, "a whole number in range is taken as it is");
      return;
    }
    check(f == NumberFault::out_of_range, "a whole number beyond 32 bits is out of range");
  } else if (sweep::fuzz::is_decimal(t) || sweep::fuzz::is_comma_decimal(t)) {
    check(f == NumberFault::not_whole, "a fraction for N is not whole");
  } else {
    check(f == NumberFault::not_a_number, "anything else is no number");
  }
  check(v == kUntouchedCount, "a refused count leaves the value alone");
}

// Every other value: the classic decimal syntax of any length, read as the C
// library reads it; f and v are what the program made of token t.
void check_real(std::string_view t, NumberFault f, double v) {
  if (sweep::fuzz::is_decimal(t)) {
    const double c = sweep::fuzz::real_value(t);
    if (std::isfinite(c)) {
      check(f == NumberFault::none &&
                std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(c),
            "a decimal number is the double strtod reads");
      return;
    }
    check(f == NumberFault::out_of_range, "a decimal number beyond every double is out of range");
  } else if (sweep::fuzz::is_comma_decimal(t)) {
    check(f == NumberFault::decimal_comma, "a decimal comma is told apart");
  } else {
    check(f == NumberFault::not_a_number, "anything else is no number");
  }
  check(std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(kUntouched),
        "a refused number leaves the value alone");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::uint16_t> sizes;
  if (!input.empty()) {
    const std::size_t k = static_cast<unsigned char>(input[0]) % 8u;
    input.remove_prefix(1);
    for (std::size_t i = 0; i < k && input.size() >= 2; ++i) {
      sizes.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(input[0]) |
                                                 static_cast<unsigned char>(input[1]) << 8));
      input.remove_prefix(2);
    }
  }
  Console console(input, sizes);
  const auto [reach, fails] = console.reach();
  const std::string_view delivered = input.substr(0, reach);
  std::vector<sweep::fuzz::Span> tokens = sweep::fuzz::split(delivered);
  // A token still going on when a read fails is not a token.
  if (fails && !tokens.empty() && tokens.back().end == reach) tokens.pop_back();

  TokenReader reader(console);
  std::string_view t;
  for (const sweep::fuzz::Span& s : tokens) {
    check(reader.next(t) == TokenReader::Status::token, "each token is read");
    const std::string_view whole = delivered.substr(s.begin, s.end - s.begin);
    check(t == whole.substr(0, TokenReader::kMaxToken), "tokens are split on white space");
    check(reader.overlong() == (whole.size() > TokenReader::kMaxToken),
          "a token is cut only beyond the longest");
    check(console.last_start <= s.end, "no read beyond the end of the token");
    // The reader's numeral is the whole token; the parsers take the text kept of it.
    std::int32_t count = kUntouchedCount;
    double real = kUntouched;
    check_count(whole, reader.numeral().count(count), count);
    check_real(whole, reader.numeral().real(real), real);
    count = kUntouchedCount;
    real = kUntouched;
    check_count(t, sweep::format::parse_count(t, count), count);
    check_real(t, sweep::format::parse_real(t, real), real);
  }
  if (fails) {
    check(reader.next(t) == TokenReader::Status::error, "a failed read is reported");
    return 0;
  }
  check(reader.next(t) == TokenReader::Status::end, "the end follows the last token");
  const int reads = console.reads;
  check(reader.next(t) == TokenReader::Status::end && console.reads == reads,
        "once the input has ended it is not read again");
  return 0;
}
