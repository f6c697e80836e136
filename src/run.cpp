#include "run.hpp"

#include <optional>

#include "console/dialogue.hpp"
#include "console/listing.hpp"
#include "console/writer.hpp"
#include "solver/node_tables.hpp"
#include "solver/series.hpp"
#include "solver/sweep.hpp"

namespace sweep {

using console::InputError;
using solver::NodeTables;

namespace {

// The dialogue, with the node tables created right after N: the memory for
// them is known to be there before anything else is asked.
std::optional<InputError> read_problem(console::Dialogue& dialogue, console::Host& host,
                                       solver::Problem& p, std::optional<NodeTables>& tables) {
  if (auto e = dialogue.ask_count(p)) return e;
  const std::optional<std::size_t> bytes = NodeTables::bytes_for(p.N);
  if (bytes && host.memory_holds(*bytes)) tables = NodeTables::allocate(p.N);
  if (!tables) {
    return InputError{console::Value::N, console::InputFault::no_memory,
                      std::string(dialogue.last_typed()),
                      bytes ? *bytes : 64 * static_cast<std::uint64_t>(p.N) + 8};
  }
  return dialogue.ask_rest(p);
}

}  // namespace

int run(console::Host& host, console::PutValue put) {
  host.set_locale();
  console::Writer out(host.output(), host.exponent_digits());
  console::Writer err(host.errors());
  console::Dialogue dialogue(host.input(), out);

  solver::Problem p;
  std::optional<NodeTables> tables;
  const std::optional<InputError> error = read_problem(dialogue, host, p, tables);
  if (!error) {
    console::write_header(out);
    const double A = solver::seed_and_series(p, *tables);
    solver::forward_sweep(p, A, *tables);
    solver::back_substitute(p, *tables, console::Listing(out, p.x1, p.xn, put));
  }

  // Whatever went wrong is said before the pause, while the console still shows it.
  const bool written = out.flush();
  if (error) console::write_message(err, *error, host);
  if (!written) console::write_output_failure(err);
  err.flush();
  host.pause(out);
  if (!out.flush() && written) {
    console::write_output_failure(err);
    err.flush();
    return 1;
  }
  return error || !written ? 1 : 0;
}

}  // namespace sweep
