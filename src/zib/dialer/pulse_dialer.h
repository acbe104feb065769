// The pulse dialer, stepped once per timer tick while a dial is in progress.
#pragma once

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::dialer {

// The dialer issue fills this in.
inline void dial_step(pc::Cpu&, core::ResidentState&) {}

}  // namespace zib::dialer
