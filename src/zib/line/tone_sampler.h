// PIT channel 2 as ZIB's sampling clock and tone source.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "zib/core/machine_ports.h"

namespace zib::line {

// Divisor 298: a 4003.97 Hz square wave, the sampling clock.
inline constexpr std::uint16_t kSampleDivisor = 298;

// Channel 2, low byte then high byte, mode 3, binary; gate on, speaker bit left as it is.
inline void start_channel2(pc::Cpu& cpu) {
  cpu.out(core::port::kPitControl, 0xB6);
  cpu.out(core::port::kPitChannel2, kSampleDivisor & 0xFF);
  cpu.out(core::port::kPitChannel2, kSampleDivisor >> 8);
  cpu.out(core::port::kSystemPortB, static_cast<std::uint8_t>(cpu.in(core::port::kSystemPortB) | 0x01));
}

}  // namespace zib::line
