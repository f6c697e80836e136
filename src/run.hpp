#pragma once

#include <span>

#include "host/host.hpp"
#include "pipeline/pipeline.hpp"

namespace sweep {

// One whole run over the host's console: the dialogue, the header, the sweep
// with its listing, the pause. Returns the exit status: 0 when every value was
// read and all output written, 1 after a message on the host's error stream.
int run(host::Host& host);

// The program as started with the arguments after its name (main's argv from
// argv[1]): with none, or "--" alone, the run above; --help or --version writes
// its text and returns 0 (1 when that could not be written); any other argument
// gets a message on the error stream and 2. Only the run reads input or pauses.
int run(host::Host& host, std::span<const char* const> args);

// The same with the solve laid out as settings say, for tests and benchmarks
// (the cores and the thread cap come from the host).
int run(host::Host& host, const pipeline::Settings& settings);

}  // namespace sweep
