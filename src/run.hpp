#pragma once

#include "host/host.hpp"
#include "pipeline/pipeline.hpp"

namespace sweep {

// One whole run over the host's console: the dialogue, the header, the sweep
// with its listing, the pause. Returns the exit status: 0 when every value was
// read and all output written, 1 after a message on the host's error stream.
int run(host::Host& host);

// The same with the solve laid out as settings say, for tests and benchmarks.
int run(host::Host& host, const pipeline::Settings& settings);

}  // namespace sweep
