// The program with its layout set from the command line, for the table of
// whole-run time against the number of worker threads:
//   sweep_threads WORKERS [SEGMENT [CHUNK]] < input
// WORKERS 0 is one thread alone (no thread started, whatever N); the program
// itself takes as many as the hardware has cores to spare, at most 16.
#include <cstdlib>

#include "host/linux_host.hpp"
#include "run.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  sweep::pipeline::Settings settings;
  settings.workers = std::atoi(argv[1]);
  settings.threshold = 0;
  if (argc > 2) settings.segment = std::strtoul(argv[2], nullptr, 10);
  if (argc > 3) settings.chunk = std::strtoul(argv[3], nullptr, 10);
  sweep::host::LinuxHost host;
  return sweep::run(host, {.solve = settings});
}
