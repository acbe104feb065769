// Reception as a matrix: ZIB installed from the prompt takes call after call through the exchange
// (reception/exchange_calls.h), each from a number drawn at random, over the adapter, the machine
// class and what the line does to the number signal (level, twist and loop, noise, the sender's
// frequency error). Each cell counts the numbers logged right, with "?", as "Unknown " and wrong.
//
// The whole cross of the axes is some ten thousand cells; the matrix takes instead
//   - the acceptance region crossed in full: levels -10, -13 and -16 dBm0 per tone, clean and 30,
//     20 and 10 dB SNR, twist -3, 0 and +3 dB, frequency error -1.5, 0 and +1.5 % (108 cells),
//     and the same cross at -7 and at -20 dBm0 (36 cells each), at the acceptance's call count;
//   - each axis swept on its own around the nominal point (-10 dBm0 per tone, no twist, the
//     default 1 km loop, clean, the sender's own drawn tolerance), at the sweep's call count:
//     level 0 to -25 dBm0, SNR down to 0 dB, twist -6 to +6 dB, loop 0 to 9 km, frequency error
//     to +-2.5 %;
// each for every adapter (the RS-232 receiver as built, the ideal slicer, and the RS-232 receiver
// at the gain that would suit the number signal alone, 18 dB) and both machine classes. A level is
// the lower tone's, the twist the higher tone's over it, both as sent; the loop adds its own tilt.
// A given frequency error is the error of all six frequencies (the sender's own tolerance then
// pinned).
//
// The cells run on as many threads as asked, each on a machine of its own; the results are
// gathered in the cells' order, so the same plan always prints the same text.
#pragma once

#include <cstdint>
#include <ostream>

namespace zib::reception {

struct MatrixPlan {
  std::uint64_t seed = 1;
  int acceptance_calls = 300;  // per cell of the acceptance cross and at -7 and -20 dBm0
  int sweep_calls = 100;       // per cell of the axis sweeps
  int threads = 1;
};

void print_matrix(std::ostream& out, const MatrixPlan& plan);

}  // namespace zib::reception
