#include "run.hpp"

#ifdef _WIN32
#include "console/windows_host.hpp"
using NativeHost = sweep::console::WindowsHost;
#else
#include "console/linux_host.hpp"
using NativeHost = sweep::console::LinuxHost;
#endif

int main() {
  NativeHost host;
  return sweep::run(host);
}
