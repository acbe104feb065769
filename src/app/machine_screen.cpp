#include "app/machine_screen.h"

namespace zib::app {

TextScreen capture_screen(const pc::Memory& mem, bool blink) {
  namespace bda = pc::bda;
  TextScreen s;
  const auto equipment = mem.read16(bda::kSegment, bda::kEquipment);
  s.monochrome = (equipment & pc::kEquipmentVideoMask) == pc::kEquipmentVideoMono80;
  s.blink = blink;
  const std::uint16_t segment = s.monochrome ? 0xB000 : 0xB800;
  const std::uint16_t start = mem.read16(bda::kSegment, bda::kVideoPageStart);
  for (int i = 0; i < TextScreen::kRows * TextScreen::kColumns; ++i) {
    s.cells[i] = mem.read16(segment, static_cast<std::uint16_t>(start + 2 * i));
  }
  const std::uint8_t page = mem.read8(bda::kSegment, bda::kActivePage) & 7;
  const std::uint16_t pos = mem.read16(bda::kSegment, static_cast<std::uint16_t>(bda::kCursorPos + 2 * page));
  s.cursor_row = pos >> 8;
  s.cursor_column = pos & 0xFF;
  const std::uint16_t shape = mem.read16(bda::kSegment, bda::kCursorShape);
  s.cursor_visible = !((shape >> 8) & 0x20);
  return s;
}

}  // namespace zib::app
