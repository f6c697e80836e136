#include "run.hpp"

#include <optional>

#include "console/dialogue.hpp"
#include "console/listing.hpp"
#include "console/messages.hpp"
#include "console/text.hpp"
#include "io/writer.hpp"
#include "solver/node_tables.hpp"
#include "solver/series.hpp"
#include "solver/sweep.hpp"

namespace sweep {

using console::InputError;
using solver::NodeTables;

namespace {

// The dialogue, with the node tables created right after N: the memory for
// them is known to be there before anything else is asked.
std::optional<InputError> read_problem(console::Dialogue& dialogue, host::Host& host,
                                       solver::Problem& p, std::optional<NodeTables>& tables) {
  if (auto e = dialogue.ask_count(p)) return e;
  const std::uint64_t bytes = NodeTables::bytes_for(p.N);
  if (host.memory_holds(bytes)) tables = NodeTables::allocate(p.N);
  if (!tables) {
    return InputError{console::Value::N, console::InputFault::no_memory,
                      std::string(dialogue.last_typed()), bytes};
  }
  return dialogue.ask_rest(p);
}

}  // namespace

int run(host::Host& host) {
  host.set_locale();
  io::Writer out(host.output(), io::Writer::Buffer::listing, host.exponent_digits());
  io::Writer err(host.errors(), io::Writer::Buffer::line);
  console::Dialogue dialogue(host.input(), out);

  solver::Problem p;
  std::optional<NodeTables> tables;
  const std::optional<InputError> error = read_problem(dialogue, host, p, tables);
  if (!error) {
    console::write_header(out);
    const double A = solver::seed_and_series(p, *tables);
    solver::forward_sweep(p, A, *tables);
    solver::back_substitute(p, *tables, console::Listing(out, p.x1, p.xn));
  }

  // Whatever went wrong is said before the pause, while the console still shows it.
  const bool written = out.flush();
  if (error) console::write_message(err, *error, host);
  if (!written) console::write_output_failure(err);
  err.flush();
  if (!host.pause(console::text::kPause, host.output()) && written) {
    console::write_output_failure(err);
    err.flush();
    return 1;
  }
  return error || !written ? 1 : 0;
}

}  // namespace sweep
