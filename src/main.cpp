#include "run.hpp"

#ifdef _WIN32
#include "host/windows_host.hpp"
using NativeHost = sweep::host::WindowsHost;
#else
#include "host/linux_host.hpp"
using NativeHost = sweep::host::LinuxHost;
#endif

int main() {
  NativeHost host;
  return sweep::run(host);
}
