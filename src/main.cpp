// zib: the simulated PC with ZIB on it.
#include "app/main.h"

int main(int argc, char** argv) {
  return zib::app::main(argc, argv);
}
