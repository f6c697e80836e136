#include "console/dialogue.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/parse.hpp"

namespace sweep::console {

namespace {

using format::NumberFault;
using solver::Problem;

// For a token that was not taken: f is not NumberFault::none.
InputFault fault_of(NumberFault f) {
  switch (f) {
    case NumberFault::none:
    case NumberFault::not_a_number:
      return InputFault::not_a_number;
    case NumberFault::decimal_comma:
      return InputFault::decimal_comma;
    case NumberFault::not_whole:
      return InputFault::not_whole;
    case NumberFault::out_of_range:
      return InputFault::too_large;
  }
  return InputFault::not_a_number;  // not reached: every fault has its case
}

}  // namespace

InputError Dialogue::unreadable(Value v) const {
  InputError e{v, InputFault::unreadable, {}};
  e.failure = host_.input().failure();
  return e;
}

std::ptrdiff_t Dialogue::Echo::read(std::span<char> into) {
  const std::ptrdiff_t n = host_.input().read(into);
  if (host_.reads_end_lines())
    mid_line = false;
  else if (n > 0)
    mid_line = into[static_cast<std::size_t>(n) - 1] != '\n';
  return n;
}

void Dialogue::prompt(std::string_view text) {
  if (out_ != nullptr) out_->put(text);
  if (shown_) {
    if (!held_.empty()) err_.put(held_);
    held_ = text;
  }
  echo_.mid_line = !text.ends_with('\n');
}

void Dialogue::report(const InputError& e) {
  if (e.fault == InputFault::prompt_lost) return;  // the lost output has a message of its own
  if (echo_.mid_line && host_.interactive_input()) err_.put("\n");
  write_message(err_, e, host_);
  echo_.mid_line = false;
}

std::optional<InputError> Dialogue::next(Value v) {
  // The prompt must be visible before the wait. At a terminal, where standard
  // output cannot be written, nothing is asked for blind, and the prompt is not
  // shown for it either: the message of the lost output is all. Where the error
  // stream cannot be written, neither can its messages: the input still decides.
  if (out_ != nullptr && !out_->flush() && host_.interactive_input())
    return InputError{v, InputFault::prompt_lost, {}};
  if (!held_.empty()) {
    err_.put(held_);
    held_ = {};
    err_.flush();
  }
  const io::TokenReader::Status status = tokens_.next(last_);
  if (!began_) {  // the first read has seen whether the input is marked as UTF-8
    began_ = true;
    host_.input_began(tokens_.marked_utf8());
  }
  switch (status) {
    case io::TokenReader::Status::token:
      return std::nullopt;
    case io::TokenReader::Status::end:
      return InputError{v, InputFault::missing, {}};
    case io::TokenReader::Status::error:
      return unreadable(v);
  }
  return std::nullopt;
}

// Stores the last token in v's field of p; nothing when it was taken.
std::optional<InputFault> Dialogue::take(const ValueInfo& v, Problem& p) const {
  const format::NumeralScanner& numeral = tokens_.numeral();
  if (v.whole != nullptr) {
    std::int32_t& n = p.*v.whole;
    const NumberFault f = numeral.count(n);
    if (f == NumberFault::out_of_range || (f == NumberFault::none && n < 1))
      return InputFault::count_range;
    if (f != NumberFault::none) return fault_of(f);
    return std::nullopt;
  }
  const NumberFault f = numeral.real(p.*v.real);
  if (f != NumberFault::none) return fault_of(f);
  return std::nullopt;
}

// Writes v's prompt when v is the first value it asks for, then reads v until
// it is taken or the fault is one that ends the dialogue.
std::optional<InputError> Dialogue::ask(Value v, Problem& p) {
  const ValueInfo& value = info(v);
  const auto k = static_cast<std::size_t>(v);
  if (k == 0 || kValues[k - 1].prompt != value.prompt) {
    prompt(kPrompts[value.prompt]);
    asked_again_ = false;
  } else if (asked_again_ && !tokens_.holds_more()) {
    // A second try broke off the line the prompt asked for: nothing would say
    // what the empty line waits for.
    prompt(value.then);
  }
  for (;;) {
    if (auto e = next(v)) return e;
    const std::optional<InputFault> fault = take(value, p);
    if (!fault) return std::nullopt;
    InputError e{v, *fault, std::string(last_)};
    if (!host_.interactive_input()) return e;
    // What else was typed on that line was typed after a mistake: not taken.
    const io::TokenReader::Rest rest = tokens_.drop_line();
    e.rest_dropped = rest == io::TokenReader::Rest::text;
    report(e);
    err_.flush();
    if (rest == io::TokenReader::Rest::error) return unreadable(v);
    prompt(value.again);
    asked_again_ = true;
  }
}

std::optional<InputError> Dialogue::ask_count(Problem& p) {
  return ask(Value::N, p);
}

std::optional<InputError> Dialogue::ask_rest(Problem& p) {
  for (std::size_t k = static_cast<std::size_t>(Value::N) + 1; k < kValues.size(); ++k)
    if (auto e = ask(kValues[k].value, p)) return e;
  return std::nullopt;
}

}  // namespace sweep::console
