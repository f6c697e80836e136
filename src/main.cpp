#include "console/linux_host.hpp"
#include "run.hpp"

int main() {
  sweep::console::LinuxHost host;
  return sweep::run(host);
}
