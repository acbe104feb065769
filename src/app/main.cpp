#include "app/main.h"

#include <cstdio>

#include "pc/machine.h"

namespace zib::app {

int main(int, char**) {
  pc::Machine machine;
  machine.run_for(pc::seconds(1));
  std::printf("zib: the simulated PC ran one virtual second headless (%u timer ticks); "
              "no operating system is installed yet.\n",
              machine.bios.tick_count());
  return 0;
}

}  // namespace zib::app
