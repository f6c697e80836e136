// The program as it would be with its listing written the usual C++ way,
// std::cout << y << "\n", everything else the same: the program's own run with
// its dialogue, storage and pause, the solve on one thread. Only the sink of the
// listing differs.
#include <iostream>

#include "host/linux_host.hpp"
#include "run.hpp"

namespace {

using namespace sweep;

struct CoutSink {
  void put_line(double y) { std::cout << y << "\n"; }
  bool ok() const { return static_cast<bool>(std::cout); }
};

bool list_by_cout(pipeline::Pipeline& solve, const solver::Problem& p, io::Writer& out,
                  pipeline::Progress& progress) {
  if (!out.flush()) return false;  // the header goes before the first value
  CoutSink sink;
  solve.run_alone(p, sink, progress);
  std::cout.flush();
  return sink.ok();
}

}  // namespace

int main() {
  pipeline::Settings settings;
  settings.workers = 0;
  host::LinuxHost host;
  return run(host, settings, list_by_cout);
}
