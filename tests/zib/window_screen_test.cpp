// The window's screen primitives on a bare machine's video memory: texts and the monochrome looks.
#include <gtest/gtest.h>

#include <string>

#include "support/pane_fixture.h"
#include "zib/window/screen.h"

namespace zib::window {
namespace {

using Screen = testing::BareScreen;

TEST(PutText, StopsAtTheDollarTheCellBoundTheTextsStorageAndThePage) {
  struct Case {
    const char* what;
    std::string text;
    int row, col;
    std::uint16_t cells;
    std::string shown;  // from row, col on, 6 cells
  };
  const Case cases[] = {
      {"up to the $", "ABC$DE", 3, 10, 20, "ABC..."},
      {"at most the cells it may write", "ABC$DE", 3, 10, 2, "AB...."},
      {"a text with no $ ends with its storage", "XYZ", 3, 10, 20, "XYZ..."},
      {"a row's end goes on at the next row", "ABCDEF$", 3, 77, 20, "ABC"},
  };
  for (const Case& c : cases) {
    Screen sc;
    put_text(sc.m.cpu, sc.s, std::span<const char>(c.text), screen::char_at(c.row, c.col), 0x1F, c.cells);
    EXPECT_EQ(sc.row(c.row, c.col, static_cast<int>(c.shown.size())), c.shown) << c.what;
  }
  Screen wrap;
  std::string t = "ABCDEF$";
  put_text(wrap.m.cpu, wrap.s, std::span<const char>(t), screen::char_at(3, 77), 0x1F, 20);
  EXPECT_EQ(wrap.row(4, 0, 4), "DEF.");
  Screen last;
  put_text(last.m.cpu, last.s, std::span<const char>(t), screen::char_at(24, 79), 0x1F, 20);
  EXPECT_EQ(last.row(24, 79, 1), "A");
  EXPECT_EQ(last.m.memory.read8(0xB800, 4000), '.') << "nothing beyond the page";
}

// The monochrome rule, by colours a person may pick in the setup, each with the MDA byte it gives.
TEST(MonoAttribute, EachColourBecomesTheLookNearestHowItReads) {
  struct Case {
    const char* what;
    std::uint8_t colour, mda;
  };
  const Case cases[] = {
      {"the default Text, Border and Help: bright white on blue", 0x1F, 0x0F},
      {"the default Menu: yellow on blue", 0x1E, 0x0F},
      {"the default bar: black on cyan", 0x30, 0x70},
      {"light grey on blue", 0x17, 0x07},
      {"light blue on blue: underlined, bright", 0x19, 0x09},
      {"blue on black, as the MDA reads it", 0x01, 0x01},
      {"blue on light grey: the background is lighter", 0x71, 0x70},
      {"red on yellow", 0xE4, 0x70},
      {"yellow on red", 0x4E, 0x0F},
      {"white on light grey", 0x7F, 0x0F},
      {"green on brown, the closest pair: brown is a shade lighter", 0x62, 0x70},
      {"the same colour twice shows nothing, as on a colour screen", 0x33, 0x00},
      {"black on black", 0x00, 0x00},
      {"the MDA's own bytes stay: normal", 0x07, 0x07},
      {"reverse", 0x70, 0x70},
      {"bright", 0x0F, 0x0F},
  };
  for (const Case& c : cases) EXPECT_EQ(mono_attribute(c.colour), c.mda) << c.what;
  // Whatever the colour, the byte is one the MDA shows as one of its looks, and never blinks.
  for (int colour = 0; colour < 256; ++colour) {
    const std::uint8_t b = mono_attribute(static_cast<std::uint8_t>(colour));
    EXPECT_TRUE(b == 0x00 || b == 0x01 || b == 0x09 || b == 0x07 || b == 0x0F || b == 0x70) << colour;
  }
}

TEST(MonoAttribute, OnlyAMonochromeAdapterGetsIt) {
  core::ResidentState s{};
  EXPECT_EQ(shown_attribute(s, 0x30), 0x30);
  s.video_segment = core::video::kMonoSegment;
  EXPECT_EQ(shown_attribute(s, 0x30), 0x70);
}

}  // namespace
}  // namespace zib::window
