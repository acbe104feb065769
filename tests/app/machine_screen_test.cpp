#include "app/machine_screen.h"

#include <gtest/gtest.h>

#include "pc/machine.h"

namespace zib::app {
namespace {

void crtc(pc::Machine& m, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  m.ports.write(port, index);
  m.ports.write(static_cast<std::uint16_t>(port + 1), value);
}

TEST(MachineScreen, ShowsWhatTheAdapterShows) {
  pc::Machine m;
  m.memory.write16(pc::kColourTextSegment, 0, 0x1F41);
  m.memory.write16(pc::kColourTextSegment, 2 * 1999, 0x7042);
  constexpr int kCursor = 10 * 80 + 5;
  crtc(m, pc::Video::kColourCrtcPort, pc::crtc::kCursorHigh, kCursor >> 8);
  crtc(m, pc::Video::kColourCrtcPort, pc::crtc::kCursorLow, kCursor & 0xFF);
  TextScreen s = capture_screen(m.video);
  EXPECT_FALSE(s.monochrome);
  EXPECT_TRUE(s.blink);
  EXPECT_EQ(s.character(0, 0), 'A');
  EXPECT_EQ(s.attribute(0, 0), 0x1F);
  EXPECT_EQ(s.character(24, 79), 'B');
  EXPECT_EQ(s.cursor_row, 10);
  EXPECT_EQ(s.cursor_column, 5);
  EXPECT_TRUE(s.cursor_visible);

  // Blink off through the attribute controller, as ZIB does it: the view follows the register.
  m.ports.read(pc::Video::kColourStatusPort);
  m.ports.write(pc::Video::kAttributePort, pc::attr_reg::kModeControl | pc::attr_reg::kPaletteSource);
  m.ports.write(pc::Video::kAttributePort,
                m.video.attribute(pc::attr_reg::kModeControl) & ~pc::attr_reg::kBlink);
  // The start address moves the page; the cursor off bit hides the cursor.
  crtc(m, pc::Video::kColourCrtcPort, pc::crtc::kStartLow, 80);
  crtc(m, pc::Video::kColourCrtcPort, pc::crtc::kCursorStart, pc::crtc::kCursorOff);
  m.memory.write16(pc::kColourTextSegment, 160, 0x0743);
  s = capture_screen(m.video);
  EXPECT_FALSE(s.blink);
  EXPECT_EQ(s.character(0, 0), 'C');
  EXPECT_FALSE(s.cursor_visible);
}

TEST(MachineScreen, MonochromeAdapterShowsMdaText) {
  pc::MachineConfig cfg;
  cfg.monochrome = true;
  pc::Machine m(cfg);
  m.memory.write16(pc::kMonoTextSegment, 0, 0x0744);
  TextScreen s = capture_screen(m.video);
  EXPECT_TRUE(s.monochrome);
  EXPECT_EQ(s.character(0, 0), 'D');
}

}  // namespace
}  // namespace zib::app
