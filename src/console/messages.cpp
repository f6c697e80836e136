#include "console/messages.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "console/text.hpp"
#include "format/parse.hpp"
#include "format/windows1251.hpp"

namespace sweep::console {

namespace {

// Typed text made safe to show on one line: each byte that would not show as
// itself (a control byte, an invisible one) becomes "?", and a long token is
// cut, so no input can move the cursor, hide in the quote or flood the message.
constexpr std::size_t kShown = 40;  // bytes of a quote, at most
std::string shown(std::string text) {
  for (char& c : text)
    if (!format::shows_as_itself(static_cast<unsigned char>(c))) c = '?';
  if (text.size() > kShown) {
    text.resize(kShown);
    text += text::kEllipsis.view();
  }
  return text;
}

// What each fault says after the quote of what was typed; missing and
// unreadable quote nothing and say it in a form of their own.
constexpr std::string_view fault_text(InputFault f) {
  switch (f) {
    case InputFault::missing:
      return text::kMissing;
    case InputFault::unreadable:
      return text::kUnreadable;
    case InputFault::not_a_number:
      return text::kNotANumber;
    case InputFault::decimal_comma:
      return text::kDecimalComma;
    case InputFault::not_whole:
      return text::kNotWhole;
    case InputFault::count_range:
      return text::kCountRange;
    case InputFault::no_memory:
      return text::kNoMemory;
    case InputFault::too_large:
      return text::kTooLarge;
    case InputFault::prompt_lost:
      return {};  // not reached: it has no message of its own
  }
  return text::kNotANumber;  // not reached: every fault has its case
}

// ": " and the system's reason for a failure, where it has one.
void put_reason(io::Writer& err, host::Host& host, int failure) {
  if (failure == 0) return;
  const std::string reason = host.error_text(failure);
  if (reason.empty()) return;
  err.put(": ");
  err.put_system(reason);
}

}  // namespace

void write_message(io::Writer& err, const InputError& e, host::Host& host) {
  const std::string_view name = info(e.value).name;
  err.put(text::kProgram);
  if (e.fault == InputFault::missing) {
    err.put(fault_text(e.fault));
    err.put(name);
    err.put("\n");
    return;
  }
  err.put(name);
  err.put(": ");
  if (e.fault == InputFault::unreadable) {
    if (const char* file = host.problem()) {
      err.put(text::kUnreadableFile);
      err.put(shown(host.argument_text(file)));
      err.put(text::kFileQuoteEnd);
    } else {
      err.put(fault_text(e.fault));
    }
    put_reason(err, host, e.failure);
  } else {
    const std::string typed = shown(host.typed_text(e.typed));
    err.put(text::kOpenQuote);
    err.put(typed);
    err.put(text::kCloseQuote);
    err.put(fault_text(e.fault));
    if (e.fault == InputFault::decimal_comma) {
      // The value as it should have been typed, where the quote shows all of
      // it (a value cut short would be no value at all) and it would be taken
      // as typed so: one too large would be refused again.
      std::string fixed = typed;
      if (const std::size_t comma = fixed.find(','); comma != std::string::npos) fixed[comma] = '.';
      double value = 0;
      if (typed.size() <= kShown && format::parse_real(fixed, value) == format::NumberFault::none) {
        err.put(": ");
        err.put(fixed);
      }
    } else if (e.fault == InputFault::no_memory && e.bytes > 0) {
      // Whole mebibytes, rounded up: a limit of that many lets the run go on.
      char digits[24];
      const std::uint64_t mebibytes = (e.bytes + (1u << 20) - 1) >> 20;
      err.put(text::kRunNeeds);
      err.put(std::string_view(digits, std::to_chars(digits, digits + 24, mebibytes).ptr));
      err.put(text::kMebibytesOfAddressSpace);
    }
  }
  if (e.rest_dropped) err.put(text::kRestDropped);
  err.put("\n");
}

void write_argument_error(io::Writer& err, const CommandLine& line, std::string argument) {
  err.put(text::kProgram);
  err.put(line.request == Request::unknown_option ? text::kUnknownOption.view()
                                                  : text::kExtraOperand.view());
  if (line.from > 0) {  // "-" and the one character (Windows-1251: a byte each)
    argument.resize(std::min<std::size_t>(argument.size(), 1));
    argument.insert(argument.begin(), '-');
  }
  err.put(shown(std::move(argument)));
  err.put(text::kSeeHelp);
  err.put("\n");
}

void write_bad_value(io::Writer& err, std::string option, const std::optional<std::string>& value) {
  err.put(text::kProgram);
  if (!value) {
    err.put(text::kValueMissing);
    err.put(shown(std::move(option)));
    err.put(text::kValueMissingEnd);
  } else {
    err.put(text::kBadValue);
    err.put(shown(*value));
    err.put(text::kBadValueOf);
    err.put(shown(std::move(option)));
    err.put(text::kDigitsWanted);
  }
  err.put(text::kPointToHelp);
  err.put("\n");
}

void write_open_failure(io::Writer& err, host::Host& host, std::string_view path, int failure) {
  err.put(text::kProgram);
  err.put(text::kCannotOpen);
  err.put(shown(host.argument_text(path)));
  err.put(text::kFileQuoteEnd);
  put_reason(err, host, failure);
  err.put("\n");
}

void write_picture_failure(io::Writer& err, host::Host& host, std::string_view path, int failure) {
  err.put(text::kProgram);
  err.put(text::kCannotWritePicture);
  err.put(shown(host.argument_text(path)));
  err.put(text::kFileQuoteEnd);
  put_reason(err, host, failure);
  err.put("\n");
}

void write_output_failure(io::Writer& err, host::Host& host) {
  err.put(text::kProgram);
  err.put(text::kOutputFailure);
  put_reason(err, host, host.output().failure());
  err.put("\n");
}

void write_locale_fallback(io::Writer& err, std::string_view locale) {
  err.put(text::kProgram);
  err.put(text::kLocaleFallback);
  // A name from the environment, quoted as typed text is, a byte at a time:
  // one outside ASCII is no character of a set known here.
  for (const char c : locale.substr(0, kShown)) {
    const auto b = static_cast<unsigned char>(c);
    const char shown = b < 0x80 && format::shows_as_itself(b) ? c : '?';
    err.put(std::string_view(&shown, 1));
  }
  if (locale.size() > kShown) err.put(text::kEllipsis);
  err.put(text::kLocaleFallbackSet);
  err.put("\n");
}

void write_out_of_memory(io::Writer& err) {
  err.put(text::kProgram);
  err.put(text::kOutOfMemory);
  err.put("\n");
}

}  // namespace sweep::console
