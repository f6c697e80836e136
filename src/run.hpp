#pragma once

#include <span>

#include "host/host.hpp"
#include "pipeline/pipeline.hpp"

namespace sweep {

// What a run is asked to do. The program fills it from main's arguments;
// tests, fuzz targets and benchmarks fill it directly.
struct RunOptions {
  // The arguments after the program's name (main's argv from argv[1]), read
  // as the command line: with none, or "--" alone, the dialogue. A host that
  // keeps a fuller form of the command line reads that instead (Host::arguments).
  std::span<const char* const> arguments{};
  // How the solve is laid out: the program takes the defaults. The cores and
  // the thread cap come from the host, which may lower the storage too.
  pipeline::Settings solve{};
};

// The program over the host's console. A run is the dialogue, the header, the
// sweep with its listing and the pause, and returns 0 when every value was read
// and all output written, 1 after a message on the host's error stream.
// The values are read from the file operand where there is one other than "-"
// (one that cannot be opened: its message and 1, nothing read, no pause).
// --help or --version writes its text and returns 0 (1 when that could not be
// written); an argument at fault gets a message on the error stream and 2. Only
// the run reads input or pauses.
int run(host::Host& host, const RunOptions& options = {});

}  // namespace sweep
