// ZIB's two uses of the master 8259's command port: the non-specific end-of-interrupt, shared by
// the line event handler and the deferred-task checks, and the read of its in-service register,
// by which a task's start check tells whether another hardware interrupt is still being served.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "zib/core/platform.h"

namespace zib::core {

inline void send_eoi(pc::Cpu& cpu) {
  cpu.out(port::kPicCommand, pic::kNonSpecificEoi);
  cpu.io_delay();
}

// The 8259's in-service register, read through OCW3; the read register is set back to the IRR.
inline std::uint8_t pic_in_service(pc::Cpu& cpu) {
  cpu.out(port::kPicCommand, pic::kReadIsr);
  std::uint8_t isr = cpu.in(port::kPicCommand);
  cpu.out(port::kPicCommand, pic::kReadIrr);
  return isr;
}

// Whether a hardware interrupt other than `own_irqs` (the in-service bits of the interrupt the
// caller runs in) is in service: a task started under it would hold back that interrupt's line.
inline bool other_interrupt_in_service(pc::Cpu& cpu, std::uint8_t own_irqs) {
  return (pic_in_service(cpu) & ~own_irqs) != 0;
}

}  // namespace zib::core
