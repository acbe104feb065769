#include "pc/bios.h"

#include "pc/pic.h"

namespace zib::pc {

void Bios::power_on(const BiosSettings& s) {
  cpu_.define_code(rom::kIret, [](Registers&) {});
  for (int n = 0; n < 256; ++n) cpu_.set_vector(static_cast<std::uint8_t>(n), rom::kIret);
  cpu_.set_vector(0x08, cpu_.define_code(rom::kTimer, [this](Registers& r) { timer_interrupt(r); }));

  // Equipment: bits 4-5 the initial video mode; the rest as a diskless machine with no extras.
  std::uint16_t equipment = s.monochrome ? kEquipmentVideoMono80 : kEquipmentVideoColour80;
  mem_.write16(bda::kSegment, bda::kEquipment, equipment);
  // 18.2065 ticks per second: 1,193,182 / 65536.
  std::uint64_t ticks = std::uint64_t{s.boot_seconds} * kPitHz / kPitClocksPerTimerTick;
  mem_.write32(bda::kSegment, bda::kTickCount, static_cast<std::uint32_t>(ticks % kTicksPerDay));
  mem_.write8(bda::kSegment, bda::kMidnightFlag, 0);
}

void Bios::timer_interrupt(Registers& r) {
  cpu_.sti();
  std::uint32_t t = tick_count() + 1;
  if (t >= kTicksPerDay) {
    t = 0;
    mem_.write8(bda::kSegment, bda::kMidnightFlag, 1);
  }
  mem_.write32(bda::kSegment, bda::kTickCount, t);
  cpu_.interrupt(0x1C, r);
  cpu_.cli();
  cpu_.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

}  // namespace zib::pc
