// The non-specific end-of-interrupt to the master 8259, shared by the line event handler and the
// deferred-task checks of the tick and idle hooks.
#pragma once

#include <cstdint>

#include "pc/cpu.h"

namespace zib::core {

inline constexpr std::uint16_t kPicCommandPort = 0x20;
inline constexpr std::uint8_t kNonSpecificEoi = 0x20;
inline constexpr std::uint8_t kReadIsr = 0x0B;  // OCW3: the next read of port 20h gives the ISR
inline constexpr std::uint8_t kReadIrr = 0x0A;  // OCW3: ... the IRR, as the BIOS leaves it
inline constexpr std::uint8_t kTimerIrq = 0x01;

inline void send_eoi(pc::Cpu& cpu) {
  cpu.out(kPicCommandPort, kNonSpecificEoi);
  cpu.io_delay();
}

}  // namespace zib::core
