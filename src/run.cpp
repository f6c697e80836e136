#include "run.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>

#include "console/command_line.hpp"
#include "console/dialogue.hpp"
#include "console/messages.hpp"
#include "console/text.hpp"
#include "io/writer.hpp"
#include "pipeline/pipeline.hpp"
#include "plot/picture.hpp"
#include "solver/sweep.hpp"

namespace sweep {

using console::InputError;
using pipeline::Pipeline;

namespace {

// The dialogue, with the storage of the solve allocated right after N: the memory
// for it is known to be there before anything else is asked.
std::optional<InputError> read_problem(console::Dialogue& dialogue, host::Host& host,
                                       const pipeline::Settings& settings, solver::Problem& p,
                                       std::optional<Pipeline>& prepared) {
  if (auto e = dialogue.ask_count(p)) return e;
  // What a run on one thread needs is measured before the storage is tried: the
  // heap keeps what a try that failed took and gave back, for the next to use.
  const std::uint64_t needs = host.address_space_with(Pipeline::bytes_alone(p.N, settings));
  prepared = Pipeline::prepare_within(
      p.N, settings, [&host](std::uint64_t bytes) { return host.memory_holds(bytes); });
  if (!prepared) {
    return InputError{console::Value::N, console::InputFault::no_memory,
                      std::string(dialogue.last_typed()), needs};
  }
  return dialogue.ask_rest(p);
}

// The run's end when memory it cannot go on without is not there: the message,
// the pause (none with -q), status 1. err is a writer of one line, which needs no heap.
int out_of_memory(host::Host& host, io::Writer& err, const console::RunChoices& choices) {
  console::write_out_of_memory(err);
  err.flush();
  if (!choices.quiet) host.pause(console::text::kPause, host.output());
  return 1;
}

// The locale, and the one line that says so when the texts cannot go out in its set.
void set_locale(host::Host& host, io::Writer& err) {
  host.set_locale();
  if (const std::string_view locale = host.locale_fallback(); !locale.empty()) {
    console::write_locale_fallback(err, locale);
    err.flush();
  }
}

// The file operand, where there is one other than "-", in place of standard
// input; false after its message when it cannot be opened.
bool open_problem(host::Host& host, const char* problem, io::Writer& err) {
  if (problem == nullptr || std::string_view(problem) == "-") return true;
  int failure = 0;
  if (host.open_problem(problem, failure)) return true;
  console::write_open_failure(err, host, problem, failure);
  err.flush();
  return false;
}

// The picture of the values envelope sums up, into the file create_whole_file
// made, which takes path's place once it is written whole; false, with the
// system's code in failure and no file left, when it is not.
bool write_picture(host::Host& host, io::Output& file, const plot::Envelope& envelope,
                   const solver::Problem& p, int& failure) {
  namespace text = console::text;
  const plot::Words words{.title = text::kPictureTitle,
                          .x_axis = text::kPictureX,
                          .y_axis = text::kPictureY,
                          .band = text::kPictureBand,
                          .symlog = text::kPictureSymlog,
                          .nodes = text::kPictureNodes,
                          .listed = text::kPictureListed,
                          .non_finite = text::kPictureNonFinite};
  io::Writer picture(file, io::Writer::Buffer::listing);
  plot::draw(envelope, {.x1 = p.x1, .xn = p.xn, .h = solver::begin(p).h, .N = p.N}, words, picture);
  if (!picture.flush()) {
    failure = file.failure();
    host.discard_whole_file();
    return false;
  }
  return host.commit_whole_file(failure);
}

// One session at the console: the dialogue, the header, the solve with its
// listing, the pause, as the command line's choices have them.
int session(host::Host& host, const pipeline::Settings& settings,
            const console::RunChoices& choices) {
  io::Writer out(host.output(), io::Writer::Buffer::listing, host.exponent_digits());
  io::Writer err(host.errors(), io::Writer::Buffer::line);
  set_locale(host, err);
  if (!open_problem(host, choices.problem, err)) return 1;  // nothing read, no pause
  // The prompts where the person typing sees them: on standard output, but for
  // -q, which leaves it the listing alone; at a terminal on standard error too,
  // where standard output goes elsewhere (or gets none).
  const bool typed = host.interactive_input();
  console::Dialogue dialogue(
      host, {.prompts = choices.quiet ? nullptr : &out,
             .messages = err,
             .prompts_to_messages = typed && (choices.quiet || !host.output_is_terminal())});
  if (!dialogue.ready()) return out_of_memory(host, err, choices);

  solver::Problem p;
  std::optional<Pipeline> prepared;
  const std::optional<InputError> error = read_problem(dialogue, host, settings, p, prepared);
  bool listed = true;
  // The picture's file is made before the solve, which then may end by a
  // signal: that removes it. Where it cannot be made, the listing goes on.
  io::Output* picture = nullptr;
  int picture_failure = 0;
  if (!error && choices.plot != nullptr)
    picture = host.create_whole_file(choices.plot, picture_failure);
  if (!error) {
    if (!choices.quiet) out.put(console::text::kHeader);
    if (choices.table) out.put(console::text::kTableColumns);
    // A long run says how far it is on a terminal's error stream, and erases
    // that before anything else is written there.
    pipeline::Progress progress(host.progress_line(),
                                {console::text::kProgress, console::text::kPercent},
                                settings.progress);
    listed = prepared->solve(p, out, progress);
    progress.finish();
  }

  // Whatever went wrong is said before the pause, while the console still shows it.
  const bool written = out.flush() && listed;
  // A picture of a listing cut short would be of part of the values: none then.
  bool pictured = error || choices.plot == nullptr;
  if (picture != nullptr && !written) host.discard_whole_file();
  if (picture != nullptr && written)
    pictured = write_picture(host, *picture, *prepared->envelope(), p, picture_failure);
  if (error) dialogue.report(*error);
  if (!written) console::write_output_failure(err, host);
  if (written && !pictured)
    console::write_picture_failure(err, host, choices.plot, picture_failure);
  err.flush();
  // Where the output is lost, so is the pause's prompt: no wait that nothing asks for.
  if (!written) return 1;
  if (!choices.quiet && !host.pause(console::text::kPause, host.output())) {
    console::write_output_failure(err, host);
    err.flush();
    return 1;
  }
  return error || !pictured ? 1 : 0;
}

// A command line that asks for something else than a run: one text, in the
// locale's encoding, and nothing read.
int answer(host::Host& host, std::span<const char* const> arguments,
           const console::CommandLine& line) {
  io::Writer err(host.errors(), io::Writer::Buffer::line);
  set_locale(host, err);
  if (line.request == console::Request::unknown_option ||
      line.request == console::Request::extra_operand) {
    const std::string_view argument = arguments[line.at];
    console::write_argument_error(err, line, host.argument_text(argument.substr(line.from)));
    err.flush();
    return 2;
  }
  if (line.request == console::Request::bad_value) {
    std::optional<std::string> value;
    if (line.value != nullptr) value = host.argument_text(line.value);
    console::write_bad_value(err, host.argument_text(line.option), value);
    err.flush();
    return 2;
  }
  io::Writer out(host.output(), io::Writer::Buffer::line);
  if (line.request == console::Request::help) {
    for (const std::string_view piece : console::text::kHelp)
      out.put(piece);
  } else {
    out.put(console::text::kVersionOf);
    out.put(SWEEP_VERSION "\n");
  }
  if (out.flush()) return 0;
  console::write_output_failure(err, host);
  err.flush();
  return 1;
}

}  // namespace

int run(host::Host& host, const RunOptions& options) {
  const std::span<const char* const> arguments = host.arguments(options.arguments);
  console::RunChoices choices;
  try {
    const console::CommandLine line = console::parse_command_line(arguments, host.slash_options());
    if (line.request != console::Request::run) return answer(host, arguments, line);
    choices = line.choices;
  } catch (const std::bad_alloc&) {  // the arguments as getopt_long takes them, the quote of one
    io::Writer err(host.errors(), io::Writer::Buffer::line);
    console::write_out_of_memory(err);
    err.flush();
    return 1;
  }
  pipeline::Settings on_host = options.solve;
  on_host.cores = host.cores();
  on_host.max_threads = host.max_threads();
  on_host.storage = std::min(options.solve.storage, host.storage());
  on_host.listing = {.all = choices.all, .table = choices.table, .digits = choices.digits};
  on_host.plot = choices.plot != nullptr;
  // Whatever the run asks of the heap and cannot have ends it here, with its
  // message: the storage of the solve is allocated before the header, so no listing is
  // cut short by it, and a writer of one line needs no memory of its own.
  try {
    return session(host, on_host, choices);
  } catch (const std::bad_alloc&) {
    host.discard_whole_file();  // where the picture's file was made
    io::Writer err(host.errors(), io::Writer::Buffer::line);
    return out_of_memory(host, err, choices);
  }
}

}  // namespace sweep
