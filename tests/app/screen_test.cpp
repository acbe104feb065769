#include "app/terminal/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cp437.h"

namespace zib::app {
namespace {

// Every attribute on its own character code in the first 256 cells, then the whole character set
// again in grey on black, so both the colour table and the glyph table show in one picture.
TextScreen all_attributes_screen(bool blink) {
  TextScreen s;
  s.blink = blink;
  for (int i = 0; i < 256; ++i) s.cells[i] = static_cast<std::uint16_t>(i | (i << 8));
  for (int i = 0; i < 256; ++i) s.cells[400 + i] = static_cast<std::uint16_t>(i | 0x0700);
  s.cursor_row = 24;
  s.cursor_column = 79;
  return s;
}

std::string read_golden(const std::string& name, const std::string& actual) {
  auto path = std::filesystem::path(__FILE__).parent_path() / "golden" / name;
  if (std::getenv("ZIB_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Renderer, AllAttributesAndGlyphsMatchTheGoldenOutput) {
  for (bool blink : {false, true}) {
    std::string out = render(nullptr, all_attributes_screen(blink));
    std::string name = blink ? "all_attributes_blink.ans" : "all_attributes_bright.ans";
    EXPECT_EQ(out, read_golden(name, out)) << name;
  }
}

TEST(Renderer, AttributesMapToAnsiColours) {
  struct Case {
    std::uint8_t attr;
    bool blink, mono;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, true, false, "\x1b[0;37;40m"},    // grey on black
      {0x1F, true, false, "\x1b[0;97;44m"},    // white on blue
      {0x4E, true, false, "\x1b[0;93;41m"},    // yellow on red: red is ANSI 1, brown/yellow ANSI 3
      {0x9E, true, false, "\x1b[0;93;44;5m"},  // bit 7 blinks...
      {0x9E, false, false, "\x1b[0;93;104m"},  // ...or, blink off, brightens the background
      {0x70, true, true, "\x1b[0;30;47m"},     // MDA reverse
      {0x01, true, true, "\x1b[0;4;37;40m"},   // MDA underline
      {0x09, true, true, "\x1b[0;4;97;40m"},   // bright underline
      {0x00, true, true, "\x1b[0;30;40m"},     // invisible
  };
  for (const auto& c : cases) EXPECT_EQ(sgr_for(c.attr, c.blink, c.mono), c.sgr) << int(c.attr);
}

TEST(Renderer, ScreenGlyphsNotControlCodes) {
  EXPECT_EQ(cp437_utf8(0x01), "\u263A");
  EXPECT_EQ(cp437_utf8(0x0A), "\u25D9");
  EXPECT_EQ(cp437_utf8(0x1B), "\u2190");
  EXPECT_EQ(cp437_utf8(0x7F), "\u2302");
  EXPECT_EQ(cp437_utf8(0xB3), "\u2502");
  EXPECT_EQ(cp437_utf8(0xDB), "\u2588");
  for (int c = 0; c < 256; ++c) {
    for (unsigned char b : cp437_utf8(static_cast<std::uint8_t>(c))) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << c;
  }
}

TEST(Renderer, OnlyChangedRowsAreRedrawn) {
  TextScreen a = all_attributes_screen(false);
  EXPECT_EQ(render(&a, a), "");

  TextScreen b = a;
  b.set(12, 5, 'X', 0x1F);
  std::string out = render(&a, b);
  EXPECT_TRUE(out.starts_with("\x1b[?25l\x1b[13;1H")) << out.substr(0, 20);
  std::size_t rows_drawn = 0;
  for (int r = 1; r <= 25; ++r)
    rows_drawn += out.find("\x1b[" + std::to_string(r) + ";1H") != std::string::npos;
  EXPECT_EQ(rows_drawn, 1u);
  EXPECT_NE(out.find("\x1b[0;97;44mX"), std::string::npos);
  // The cursor goes back where the BIOS has it.
  EXPECT_EQ(out.substr(out.size() - 14), "\x1b[25;80H\x1b[?25h");

  // Turning blink off changes how every bit-7 cell looks: everything is drawn again.
  TextScreen c = a;
  c.blink = true;
  EXPECT_NE(render(&a, c).find("\x1b[25;1H"), std::string::npos);
}

TEST(Renderer, CursorFollowsTheHardwareCursor) {
  TextScreen a;
  TextScreen b = a;
  b.cursor_row = 3;
  b.cursor_column = 7;
  EXPECT_EQ(render(&a, b), "\x1b[4;8H\x1b[?25h");
  TextScreen hidden = b;
  hidden.cursor_visible = false;
  EXPECT_EQ(render(&b, hidden), "\x1b[?25l");
  TextScreen parked = b;
  parked.cursor_row = 25;  // below the page: hidden, as on the monitor
  EXPECT_EQ(render(&b, parked), "\x1b[?25l");
}

}  // namespace
}  // namespace zib::app
