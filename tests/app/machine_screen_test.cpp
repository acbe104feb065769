#include "app/machine_screen.h"

#include <gtest/gtest.h>

namespace zib::app {
namespace {

TEST(MachineScreen, ReadsTheActivePageAndCursorTheBiosKeeps) {
  namespace bda = pc::bda;
  pc::Memory mem;
  mem.write16(bda::kSegment, bda::kEquipment, pc::kEquipmentVideoColour80);
  mem.write16(0xB800, 0, 0x1F41);
  mem.write16(0xB800, 2 * 1999, 0x7042);
  mem.write16(bda::kSegment, bda::kCursorPos, 0x0A05);  // row 10, column 5
  mem.write16(bda::kSegment, bda::kCursorShape, 0x0607);
  TextScreen s = capture_screen(mem, false);
  EXPECT_FALSE(s.monochrome);
  EXPECT_FALSE(s.blink);
  EXPECT_EQ(s.character(0, 0), 'A');
  EXPECT_EQ(s.attribute(0, 0), 0x1F);
  EXPECT_EQ(s.character(24, 79), 'B');
  EXPECT_EQ(s.cursor_row, 10);
  EXPECT_EQ(s.cursor_column, 5);
  EXPECT_TRUE(s.cursor_visible);

  // Page 1 active: its start and its own cursor.
  mem.write8(bda::kSegment, bda::kActivePage, 1);
  mem.write16(bda::kSegment, bda::kVideoPageStart, 0x1000);
  mem.write16(0xB800, 0x1000, 0x0743);
  mem.write16(bda::kSegment, bda::kCursorPos + 2, 0x0102);
  mem.write16(bda::kSegment, bda::kCursorShape, 0x2000);  // the BIOS's hidden cursor
  s = capture_screen(mem, true);
  EXPECT_EQ(s.character(0, 0), 'C');
  EXPECT_EQ(s.cursor_row, 1);
  EXPECT_EQ(s.cursor_column, 2);
  EXPECT_FALSE(s.cursor_visible);

  // The monochrome adapter's memory is at B000h.
  mem.write16(bda::kSegment, bda::kEquipment, pc::kEquipmentVideoMono80);
  mem.write16(bda::kSegment, bda::kVideoPageStart, 0);
  mem.write16(0xB000, 0, 0x0744);
  s = capture_screen(mem, true);
  EXPECT_TRUE(s.monochrome);
  EXPECT_EQ(s.character(0, 0), 'D');
}

}  // namespace
}  // namespace zib::app
