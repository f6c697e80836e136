#pragma once

#include <optional>
#include <string_view>

#include "console/messages.hpp"
#include "console/values.hpp"
#include "host/host.hpp"
#include "io/token_reader.hpp"
#include "io/writer.hpp"
#include "solver/problem.hpp"

namespace sweep::console {

// The question-and-answer part of a run: writes each prompt, makes it visible,
// and reads the values that answer it from the host's input. Where someone types
// at a terminal, a value typed wrong gets its message on err and is asked for
// again, the rest of its line dropped (the message says so where there was
// more on it), and a value its prompt still owes is then asked for by name where
// nothing more was typed; from a file or a pipe the first fault ends the
// dialogue. The end of the input and a failed read end it everywhere, and at a
// terminal so does a prompt that cannot be written to standard output. A message
// at a terminal starts on a line of its own where a prompt or the echo of what
// was typed left the cursor within a line (the prompts taken to show on the same
// screen).
class Dialogue {
 public:
  // Where the dialogue writes: its prompts (standard output, or nothing where
  // that holds the listing alone), and the messages of values asked for again.
  // With prompts_to_messages the prompts are shown on messages too: the person
  // typing sees them there where standard output goes elsewhere, or gets none.
  struct Writers {
    io::Writer* prompts;
    io::Writer& messages;
    bool prompts_to_messages = false;
  };

  Dialogue(host::Host& host, Writers to)
      : host_(host),
        echo_(host),
        tokens_(echo_),
        out_(to.prompts),
        err_(to.messages),
        shown_(to.prompts_to_messages) {}

  // Whether the dialogue has the memory it reads with; without it, no other call.
  bool ready() const { return tokens_.ready(); }

  // Asks for and reads N; checks only that it is a whole number from 1 up.
  std::optional<InputError> ask_count(solver::Problem& p);

  // Asks for and reads x1, xn; a1, a2; k1, c1; k2, c2; k3, c3, stopping at the first
  // fault that is not asked for again.
  std::optional<InputError> ask_rest(solver::Problem& p);

  // The last token read, as typed.
  std::string_view last_typed() const { return last_; }

  // Writes the message for e, which ended the dialogue (or came right after it).
  void report(const InputError& e);

 private:
  // The host's input, watched for where the terminal's echo of it leaves the cursor.
  class Echo final : public io::Input {
   public:
    explicit Echo(host::Host& host) : host_(host) {}
    std::ptrdiff_t read(std::span<char> into) override;
    bool mid_line = false;  // what was written or echoed last left the cursor within a line

   private:
    host::Host& host_;
  };

  void prompt(std::string_view text);
  std::optional<InputError> ask(Value v, solver::Problem& p);
  std::optional<InputError> next(Value v);
  InputError unreadable(Value v) const;  // for a read that failed
  std::optional<InputFault> take(const ValueInfo& v, solver::Problem& p) const;

  host::Host& host_;
  Echo echo_;
  io::TokenReader tokens_;
  io::Writer* out_;
  io::Writer& err_;
  bool shown_;             // the prompts go to err_ too
  std::string_view held_;  // a prompt for err_ once out_ has taken it (one of the texts)
  std::string_view last_;
  bool began_ = false;        // the host has been told how the input began
  bool asked_again_ = false;  // a value of the current prompt was asked for again
};

}  // namespace sweep::console
