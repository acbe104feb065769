// The held line's tick: alert bursts, speaker warble and release.
#pragma once

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::line {

// The line-hold issue fills this in.
inline void hold_tick(pc::Cpu&, core::ResidentState&) {}

}  // namespace zib::line
