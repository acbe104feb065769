#include "app/main.h"

#include <cstdio>
#include <iostream>
#include <string_view>

#include "app/pc_setup.h"
#include "app/runner.h"

namespace zib::app {

namespace {

constexpr std::string_view kUsage =
    "usage: zib              boot the simulated PC to its prompt\n"
    "       zib run SCRIPT   run a scenario script headless in virtual time (see the README)\n"
    "       zib --help       this text\n";

// Until the terminal front end exists, the PC boots headless: two virtual seconds, then the screen.
int boot_headless() {
  Pc pc(PcOptions{});
  pc.machine().run_until(pc::seconds(2));
  std::cout << "zib: the simulated PC booted headless to its prompt (no terminal front end yet); "
               "its screen after two virtual seconds:\n";
  for (const auto& line : pc.screen_lines()) std::cout << line << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view cmd = argc > 1 ? argv[1] : "";
  if (argc == 1) return boot_headless();
  if (cmd == "--help" || cmd == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (cmd == "run" && argc == 3) return run_script_file(argv[2], std::cout);
  std::cerr << kUsage;
  return 2;
}

}  // namespace zib::app
