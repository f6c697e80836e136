#include "run.hpp"

#ifdef _WIN32
#include "host/windows_host.hpp"
using NativeHost = sweep::host::WindowsHost;
#else
#include "host/linux_host.hpp"
using NativeHost = sweep::host::LinuxHost;
#endif

#include <cstddef>
#include <span>

int main(int argc, char** argv) {
  NativeHost host;
  // A program may be started with no argv at all, not even its name.
  const char* const* args = argc > 0 ? argv + 1 : argv;
  return sweep::run(
      host, {.arguments = std::span(args, argc > 0 ? static_cast<std::size_t>(argc - 1) : 0)});
}
