// The program as it would be with its listing written the usual C++ way,
// std::cout << y << "\n", everything else the same: dialogue, storage, sweep on
// one thread. Built from the program's own pieces; only the sink of the listing differs.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/dialogue.hpp"
#include "console/listing.hpp"
#include "console/messages.hpp"
#include "host/linux_host.hpp"
#include "io/writer.hpp"
#include "pipeline/pipeline.hpp"
#include "solver/sweep.hpp"

namespace {

using namespace sweep;

struct CoutSink {
  void put(double y) { std::cout << y; }
  void put(std::string_view s) { std::cout << s; }
};

}  // namespace

int main() {
  host::LinuxHost host;
  host.set_locale();
  io::Writer out(host.output(), io::Writer::Buffer::listing);
  io::Writer err(host.errors(), io::Writer::Buffer::line);
  console::Dialogue dialogue(host, {.prompts = out, .messages = err});

  solver::Problem p;
  std::optional<console::InputError> error = dialogue.ask_count(p);
  if (!error) error = dialogue.ask_rest(p);
  if (error) {
    out.flush();
    console::write_message(err, *error, host);
    err.flush();
    return 1;
  }

  console::write_header(out);
  out.flush();  // the header goes before the first value
  CoutSink sink;
  const std::size_t B = pipeline::Settings{}.segment;
  const auto N = static_cast<std::size_t>(p.N);
  std::vector<solver::Node> checkpoints(solver::segment_count(N, B));
  std::vector<double> cx(std::min(N, B)), dx(std::min(N, B));
  solver::solve(p, B, checkpoints, cx, dx, console::Listing(sink, p.x1, p.xn));
  std::cout.flush();
  return std::cout ? 0 : 1;
}
