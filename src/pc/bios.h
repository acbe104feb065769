// The ROM BIOS's power-on state and its timer service.
//
// At power-on every vector points at an IRET in ROM, the BIOS data area holds the equipment word
// and the time of day, and INT 08h is the BIOS timer handler. That handler runs on IRQ 0: it
// enables interrupts, counts the tick at 0040:006C (wrapping at 1800B0h, the number of ticks in
// 24 hours, and setting the midnight flag at 0040:0070), calls the user tick hook INT 1Ch, and
// ends the interrupt at the PIC.
//
// The keyboard (INT 09h, INT 16h) and video (INT 10h) services live with their devices.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "pc/memory.h"

namespace zib::pc {

namespace rom {
inline constexpr std::uint16_t kSegment = 0xF000;
inline constexpr FarPtr kIret{kSegment, 0xFF53};
inline constexpr FarPtr kTimer{kSegment, 0xFEA5};
inline constexpr FarPtr kKeyboard{kSegment, 0xE987};
inline constexpr FarPtr kVideo{kSegment, 0xF065};
inline constexpr FarPtr kKeyboardServices{kSegment, 0xE82E};
}  // namespace rom

inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

struct BiosSettings {
  bool monochrome = false;
  // Time of day at power-on, in seconds after midnight.
  std::uint32_t boot_seconds = 0;
};

class Bios {
 public:
  Bios(Cpu& cpu, Memory& mem) : cpu_(cpu), mem_(mem) {}
  void power_on(const BiosSettings& s);

  std::uint32_t tick_count() const { return mem_.read32(bda::kSegment, bda::kTickCount); }

 private:
  void timer_interrupt(Registers& r);

  Cpu& cpu_;
  Memory& mem_;
};

}  // namespace zib::pc
