// The non-specific end-of-interrupt to the master 8259, shared by the line event handler and the
// deferred-task checks of the tick and idle hooks.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "zib/core/platform.h"

namespace zib::core {

inline void send_eoi(pc::Cpu& cpu) {
  cpu.out(port::kPicCommand, pic::kNonSpecificEoi);
  cpu.io_delay();
}

}  // namespace zib::core
