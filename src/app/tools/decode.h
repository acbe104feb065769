// zib decode [--machine AT|XT] [--start S] [--trace FILE] [--line-sound FILE] RECORDING...
//
// Each recording (any format and rate libsndfile reads; its first channel) is played into the
// simulated line as the caller's side of a call, from the answer on: a fresh PC boots, installs
// ZIB on COM1 with Autolift on, the call rings, ZIB seizes it by itself, and its own receiver runs
// on the PC exactly as for a live call. The tool prints, per recording, what ZIB logged
// ("2334567", "?334567" or "Unknown"), the symbols its receiver stored in its last attempt and
// the virtual time from the seizure to the end of the reception; and beside it what the linear
// receiver (linear_receiver.h) reads from the same recording brought to 8000 samples a
// second, so that a one-bit misreading shows against what the line carried.
//
// Only the stretch a reception can use is read, from --start on: the first 4 s, played into the
// line as the whole recording would play there, and silence after them. So an hour's recording
// costs what a short one does.
//
// The tool watches ZIB the way a debugger would, from outside: it finds the resident part through
// the serial port's interrupt vector, reads its state block in the PC's memory and the log on
// drive C:, and never changes either.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace zib::app::tools {

// Returns the exit status: 0 when ZIB read every recording's number whole, 1 when it logged
// "Unknown" or a "?" or no call at all for any, 2 for a wrong command line or a file that cannot
// be read or written (the other recordings are still decoded).
int decode_main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace zib::app::tools
