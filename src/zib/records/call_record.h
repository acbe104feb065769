// The call-record task: stamps, looks up and logs a received number. Started by the tick and idle
// dispatch with interrupts enabled, after number_pending has been cleared.
#pragma once

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::records {

// The call-record issue fills this in.
inline void record_call(pc::Cpu&, core::ResidentState&) {}

}  // namespace zib::records
