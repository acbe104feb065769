// Text video: the INT 10h services and the VGA ports, checked through video memory and the view the
// front ends draw from. The services are called straight from the test on a machine whose CPU
// thread never started, so they run on this thread with time moving as usual.
#include "pc/video.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"

namespace zib::pc {
namespace {

class VideoTest : public testing::Test {
 protected:
  explicit VideoTest(MachineConfig cfg = {}) : m_(cfg) {}

  Registers int10(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    m_.cpu.interrupt(0x10, r);
    return r;
  }
  void print(const std::string& s) {
    for (char c : s) int10(static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c)));
  }
  std::string row(int r, int n = 10) const { return m_.video.row_text(r).substr(0, n); }
  void poke(int row, int col, char ch, std::uint8_t attr) {
    auto off = static_cast<std::uint16_t>((row * 80 + col) * 2);
    m_.memory.write8(kColourTextSegment, off, static_cast<std::uint8_t>(ch));
    m_.memory.write8(kColourTextSegment, static_cast<std::uint16_t>(off + 1), attr);
  }

  Machine m_;
  Video& v_ = m_.video;
};

TEST_F(VideoTest, PowerOnGivesAClearColourTextScreen) {
  Registers r = int10(0x0F00);
  EXPECT_EQ(r.al(), 0x03);
  EXPECT_EQ(r.ah(), 80);
  EXPECT_EQ(r.bh(), 0);
  EXPECT_TRUE(v_.text_mode());
  EXPECT_EQ(v_.text_segment(), kColourTextSegment);
  EXPECT_EQ(v_.columns(), 80);
  EXPECT_EQ(v_.cell(24, 79), (Cell{0x20, 0x07}));
  EXPECT_TRUE(v_.blink_enabled());
  EXPECT_TRUE(v_.display_enabled());
  EXPECT_TRUE(v_.cursor_visible());
  EXPECT_EQ(v_.cursor_row(), 0);
  EXPECT_EQ(v_.cursor_col(), 0);
}

TEST_F(VideoTest, TeletypeWritesMovesAndHandlesControlCharacters) {
  poke(0, 0, ' ', 0x1E);
  print("AB\bC\r\nxy");
  EXPECT_EQ(row(0, 3), "AC ");
  EXPECT_EQ(v_.cell(0, 0).attr, 0x1E) << "teletype keeps the cell's attribute";
  EXPECT_EQ(row(1, 3), "xy ");
  EXPECT_EQ(v_.cursor_row(), 1);
  EXPECT_EQ(v_.cursor_col(), 2);
  int10(0x0200, 0, 0, 0x004F);  // row 0, column 79: the next character wraps
  print("Z!");
  EXPECT_EQ(v_.cell(0, 79).ch, 'Z');
  EXPECT_EQ(v_.cell(1, 0).ch, '!');
  print("\r\b");
  EXPECT_EQ(v_.cursor_col(), 0) << "backspace stops at the margin";
}

TEST_F(VideoTest, TeletypeScrollsAtTheBottomWithTheCursorCellsAttribute) {
  print("top");
  int10(0x0200, 0, 0, 0x1800);  // row 24
  poke(24, 0, 'L', 0x4F);
  print("\n");
  EXPECT_EQ(row(23, 1), "L");
  EXPECT_EQ(v_.cell(24, 5), (Cell{0x20, 0x4F}));
  EXPECT_EQ(v_.cursor_row(), 24);
  EXPECT_NE(row(0, 3), "top");
}

TEST_F(VideoTest, ScrollWindowUpDownAndClear) {
  for (int r = 0; r < 4; ++r) poke(r, 1, static_cast<char>('0' + r), 0x07);
  int10(0x0601, 0x1700, 0x0001, 0x0302);  // up 1 inside rows 0-3, columns 1-2
  EXPECT_EQ(v_.cell(0, 1).ch, '1');
  EXPECT_EQ(v_.cell(2, 1).ch, '3');
  EXPECT_EQ(v_.cell(3, 1), (Cell{0x20, 0x17}));
  int10(0x0702, 0x2000, 0x0001, 0x0302);  // down 2
  EXPECT_EQ(v_.cell(2, 1).ch, '1');
  EXPECT_EQ(v_.cell(1, 1), (Cell{0x20, 0x20}));
  int10(0x0600, 0x7000, 0x0000, 0x184F);  // AL=0: the whole window is cleared
  EXPECT_EQ(v_.cell(2, 1), (Cell{0x20, 0x70}));
  EXPECT_EQ(v_.cell(24, 79), (Cell{0x20, 0x70}));
}

TEST_F(VideoTest, ReadAndWriteCharacterAtTheCursor) {
  int10(0x0200, 0, 0, 0x0203);
  int10(0x0941, 0x001E, 3);  // "AAA" in yellow on blue; the cursor stays
  EXPECT_EQ(v_.cell(2, 5), (Cell{'A', 0x1E}));
  EXPECT_EQ(v_.cursor_col(), 3);
  int10(0x0A42, 0, 1);  // character only
  EXPECT_EQ(v_.cell(2, 3), (Cell{'B', 0x1E}));
  EXPECT_EQ(int10(0x0800).ax, 0x1E42);
}

TEST_F(VideoTest, CursorShapeAndPositionRoundTripAndShowInTheView) {
  int10(0x0200, 0, 0, 0x0C28);
  int10(0x0100, 0, 0x2000);  // CH bit 5: no cursor
  Registers r = int10(0x0300);
  EXPECT_EQ(r.dx, 0x0C28);
  EXPECT_EQ(r.cx, 0x2000);
  EXPECT_FALSE(v_.cursor_visible());
  EXPECT_EQ(v_.cursor_row(), 12);
  EXPECT_EQ(v_.cursor_col(), 40);
  int10(0x0100, 0, 0x0607);
  EXPECT_TRUE(v_.cursor_visible());
}

TEST_F(VideoTest, PagesKeepTheirOwnCursorAndTheViewFollowsTheActivePage) {
  int10(0x0200, 0x0100, 0, 0x0505);  // page 1's cursor, page 0 still shown
  EXPECT_EQ(v_.cursor_row(), 0);
  int10(0x0501);
  m_.memory.write8(kColourTextSegment, 0x1000, 'P');
  EXPECT_EQ(v_.cell(0, 0).ch, 'P');
  EXPECT_EQ(v_.cursor_row(), 5);
  EXPECT_EQ(int10(0x0F00).bh(), 1);
  int10(0x0003);
  EXPECT_EQ(int10(0x0F00).bh(), 0) << "a mode set selects page 0";
}

// The window's sequence: mode 3 keeping memory, blink off through the attribute controller after
// the retrace, cursor hidden; and the mode set at closing brings blink back, memory untouched.
TEST_F(VideoTest, BlinkOffThroughTheAttributeControllerUntilTheNextModeSet) {
  poke(3, 3, 'k', 0x9F);
  int10(0x0083);
  EXPECT_EQ(v_.cell(3, 3), (Cell{'k', 0x9F}));
  Cpu& cpu = m_.cpu;
  while (!(cpu.in(Video::kColourStatusPort)&kInputStatusRetrace)) {
  }
  cpu.out(Video::kAttributePort, 0x10);
  cpu.out(Video::kAttributePort, 0x04);
  EXPECT_FALSE(v_.display_enabled()) << "an index write without bit 5 blanks the screen";
  cpu.out(Video::kAttributePort, 0x20);
  EXPECT_TRUE(v_.display_enabled());
  EXPECT_FALSE(v_.blink_enabled());
  EXPECT_EQ(v_.attribute(attr_reg::kModeControl), 0x04);

  int10(0x0083);
  EXPECT_TRUE(v_.blink_enabled());
  EXPECT_EQ(v_.cell(3, 3), (Cell{'k', 0x9F}));
  int10(0x0003);
  EXPECT_EQ(v_.cell(3, 3), (Cell{0x20, 0x07})) << "without bit 7 the mode set clears";
}

// Only the input status port of the current addressing is decoded, and only its read sets the
// flip-flop back to index: the other one reads FFh, as if retrace were on, and changes nothing.
TEST_F(VideoTest, OnlyTheStatusPortOfTheCurrentAddressingResetsTheFlipFlop) {
  struct Case {
    std::uint8_t misc;  // miscellaneous output: bit 0 colour addressing
    std::uint16_t decoded, other;
  };
  for (const Case& c : {Case{0x67, Video::kColourStatusPort, Video::kMonoStatusPort},
                        Case{0x66, Video::kMonoStatusPort, Video::kColourStatusPort}}) {
    Cpu& cpu = m_.cpu;
    cpu.out(Video::kMiscWritePort, c.misc);
    cpu.in(c.decoded);
    cpu.out(Video::kAttributePort, 0x30);  // index 10h; the flip-flop now waits for data
    EXPECT_TRUE(v_.attribute_flip_flop_at_data());
    EXPECT_EQ(cpu.in(c.other), 0xFF) << std::hex << c.other;
    EXPECT_TRUE(v_.attribute_flip_flop_at_data()) << std::hex << c.other;
    EXPECT_NE(cpu.in(c.decoded), 0xFF);
    EXPECT_FALSE(v_.attribute_flip_flop_at_data()) << std::hex << c.decoded;
    cpu.out(Video::kAttributePort, 0x30);  // taken as the index again, not as data for 10h
    cpu.out(Video::kAttributePort, 0x04);
    EXPECT_EQ(v_.attribute(attr_reg::kModeControl), 0x04);
    EXPECT_FALSE(v_.attribute_flip_flop_at_data());
  }
}

// A mode set ends on the index write that gives the palette back to the display, so the flip-flop
// is left waiting for data: blink-off writes that are not preceded by a read of the decoded status
// port land one step late, and the index byte without bit 5 darkens the screen.
TEST_F(VideoTest, WritesAfterAModeSetWithoutAStatusReadLandShifted) {
  int10(0x0003);
  EXPECT_TRUE(v_.attribute_flip_flop_at_data());
  Cpu& cpu = m_.cpu;
  for (std::uint8_t b : {0x10, 0x04, 0x20}) cpu.out(Video::kAttributePort, b);
  EXPECT_FALSE(v_.display_enabled());
  EXPECT_TRUE(v_.blink_enabled());
  EXPECT_EQ(v_.attribute(0x00), 0x00) << "the palette is not loaded while the display reads it";
  EXPECT_EQ(v_.attribute(0x04), 0x20) << "loaded once the display has let go of it";
}

// Vertical retrace comes 70 times a second, whatever the rate of polling; the screen is blanked
// (bit 0) during it.
TEST_F(VideoTest, RetraceBitFollowsTheFrameClock) {
  Cpu& cpu = m_.cpu;
  int rises = 0;
  bool was = false;
  Ticks end = cpu.now() + milliseconds(100);
  while (cpu.now() < end) {
    std::uint8_t s = cpu.in(Video::kColourStatusPort);
    bool retrace = s & kInputStatusRetrace;
    if (retrace) {
      EXPECT_TRUE(s & kInputStatusNoDisplay);
    }
    if (retrace && !was) ++rises;
    was = retrace;
  }
  EXPECT_EQ(rises, 7);  // 100 ms at 70.1 Hz
  EXPECT_EQ(m_.ports.peek(Video::kMonoStatusPort), 0xFF) << "colour addressing decodes only 3DAh";
}

TEST_F(VideoTest, BelSoundsTheSpeakerAndWritesNothing) {
  print("\a");
  EXPECT_EQ(v_.cell(0, 0).ch, 0x20);
  const auto& log = m_.system_port.speaker_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].sounding);
  EXPECT_NEAR(log[0].hz(), 896.4, 0.1);
  EXPECT_FALSE(log[1].sounding);
  EXPECT_NEAR(to_seconds(log[1].at - log[0].at), 31.0 / 64, 0.001);
}

class MonochromeVideoTest : public VideoTest {
 protected:
  MonochromeVideoTest() : VideoTest({.monochrome = true}) {}
};

TEST_F(MonochromeVideoTest, EveryModeSetGivesModeSevenAtB000) {
  EXPECT_EQ(int10(0x0F00).al(), 0x07);
  m_.memory.write8(kMonoTextSegment, 0, 'M');
  int10(0x0083);
  EXPECT_EQ(int10(0x0F00).al(), 0x07);
  EXPECT_EQ(v_.text_segment(), kMonoTextSegment);
  EXPECT_EQ(v_.cell(0, 0).ch, 'M');
  EXPECT_EQ(m_.ports.peek(Video::kColourStatusPort), 0xFF) << "monochrome addressing decodes 3BAh";
  print("x");
  EXPECT_EQ(m_.memory.read8(kMonoTextSegment, 0), 'x');
}

}  // namespace
}  // namespace zib::pc
