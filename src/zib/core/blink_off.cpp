#include "zib/core/blink_off.h"

#include "zib/core/platform.h"

namespace zib::core {

void blink_off(pc::Cpu& cpu) {
  auto crtc = cpu.memory().read16(bios_data::kSegment, bios_data::kCrtcBase);
  auto status = static_cast<std::uint16_t>(crtc + vga::kInputStatusFromCrtc);
  cpu.poll(status, vga::kVerticalRetrace, vga::kVerticalRetrace, kRetraceWaitPolls);
  cpu.out(port::kVgaAttribute, vga::kAttrModeControl);
  cpu.out(port::kVgaAttribute, vga::kModeLineGraphics);
  cpu.out(port::kVgaAttribute, vga::kPaletteToDisplay);
}

}  // namespace zib::core
