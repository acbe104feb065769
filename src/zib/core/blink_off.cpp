#include "zib/core/blink_off.h"

#include "pc/memory.h"
#include "zib/core/machine_ports.h"

namespace zib::core {

void blink_off(pc::Cpu& cpu) {
  auto crtc = cpu.memory().read16(pc::bda::kSegment, pc::bda::kCrtcPort);
  auto status = static_cast<std::uint16_t>(crtc + port::kInputStatusFromCrtc);
  for (unsigned polls = 0; polls < kRetraceWaitPolls; ++polls)
    if (cpu.in(status)&port::kVerticalRetrace) break;
  cpu.out(port::kAttributeController, port::kAttrModeControl);
  cpu.out(port::kAttributeController, port::kModeLineGraphics);
  cpu.out(port::kAttributeController, port::kPaletteToDisplay);
}

}  // namespace zib::core
