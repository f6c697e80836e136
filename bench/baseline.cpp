// The program as it would be with its listing written the usual C++ way,
// std::cout << y << "\n", everything else the same: dialogue, tables, sweep.
#include <iostream>

#include "console/linux_host.hpp"
#include "console/writer.hpp"
#include "run.hpp"

int main() {
  sweep::console::LinuxHost host;
  return sweep::run(host, [](sweep::console::Writer& out, double y) {
    out.flush();  // the header the writer holds goes first
    std::cout << y << "\n";
  });
}
