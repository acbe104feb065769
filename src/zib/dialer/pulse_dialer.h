// The pulse dialer, stepped once per timer tick while a dial is in progress.
#pragma once

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::dialer {

// Not written yet: no dial is ever started until the window's dial pane exists.
inline void dial_step(pc::Cpu&, core::ResidentState&) {}

}  // namespace zib::dialer
