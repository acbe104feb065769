// The serial port's interrupt handler: ring counting, line seizure and number reception.
#pragma once

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::line {

// The line-event issue fills in everything before the chain to the previous handler.
inline void line_event_handler(pc::Cpu& cpu, core::ResidentState& s, pc::Registers& r) {
  cpu.chain(s.prev_serial, r);
}

}  // namespace zib::line
