#pragma once

#include "console/host.hpp"
#include "console/listing.hpp"

namespace sweep {

// One whole run over the host's console: the dialogue, the header, the sweep
// with its listing, the pause. Returns the exit status: 0 when every value was
// read and all output written, 1 after a message on the host's error stream.
// put, when given, writes each listed value instead of the writer.
int run(console::Host& host, console::PutValue put = nullptr);

}  // namespace sweep
