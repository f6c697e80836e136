// The program as it would be with its listing written the usual C++ way,
// std::cout << y << "\n", everything else the same, built from the program's
// own parts: its dialogue, the storage its plan gives a solve on one thread,
// the solve, the header and the pause. Only the sink of the listing differs.
#include <cstdint>
#include <iostream>
#include <vector>

#include "console/dialogue.hpp"
#include "console/text.hpp"
#include "host/linux_host.hpp"
#include "io/writer.hpp"
#include "pipeline/pipeline.hpp"
#include "solver/listing.hpp"
#include "solver/sweep.hpp"

namespace {

using namespace sweep;

struct CoutSink {
  void put_line(double y) { std::cout << y << "\n"; }
  bool ok() const { return static_cast<bool>(std::cout); }
};

}  // namespace

int main() {
  host::LinuxHost host;
  host.set_locale();
  io::Writer out(host.output(), io::Writer::Buffer::listing, host.exponent_digits());
  io::Writer err(host.errors(), io::Writer::Buffer::line);
  console::Dialogue dialogue(host, {.prompts = &out, .messages = err});
  if (!dialogue.ready()) return 1;

  // Input at fault: the dialogue's message, and status 1.
  const auto refused = [&](const console::InputError& e) {
    out.flush();
    dialogue.report(e);
    err.flush();
    return 1;
  };
  solver::Problem p;
  if (const auto e = dialogue.ask_count(p)) return refused(*e);
  // The storage as the program plans it for one thread, allocated before the rest is asked.
  pipeline::Settings alone;
  alone.workers = 0;
  const pipeline::Plan plan = pipeline::Plan::for_steps(static_cast<std::size_t>(p.N), alone);
  std::vector<solver::Node> checkpoints(plan.segments);
  std::vector<double> slots(solver::SegmentSlots::doubles(plan.segment, plan.segment_slots));
  if (const auto e = dialogue.ask_rest(p)) return refused(*e);

  out.put(console::text::kHeader);
  if (!out.flush()) return 1;  // the header goes before the first value
  CoutSink sink;
  solver::solve(p, plan.segment, checkpoints, {slots.data(), plan.segment, plan.segment_slots},
                solver::Listing(sink, p.x1, p.xn),
                [&sink](std::uint64_t, std::uint64_t) { return sink.ok(); });
  std::cout.flush();
  if (!sink.ok()) return 1;
  return host.pause(console::text::kPause, host.output()) ? 0 : 1;
}
