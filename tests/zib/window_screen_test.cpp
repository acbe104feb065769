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

// The MDA's looks, as the bytes that give them.
namespace mda = core::mda;
constexpr std::uint8_t kNothing = mda::kInvisible, kUnderlined = mda::kUnderline, kNormal = mda::kNormal,
                       kReverse = mda::kReverse;
constexpr std::uint8_t kUnderlinedBright = mda::kUnderline | mda::kBright,
                       kBright = mda::kNormal | mda::kBright;

// The monochrome rule, by colours a person may pick in the setup, each with the MDA byte it gives.
TEST(MonoAttribute, EachColourBecomesTheLookNearestHowItReads) {
  struct Case {
    const char* what;
    std::uint8_t colour, mda;
  };
  const Case cases[] = {
      {"the default Text, Border and Help: bright white on blue", 0x1F, kBright},
      {"the default Menu: yellow on blue", 0x1E, kBright},
      {"the default bar: black on cyan", 0x30, kReverse},
      {"light grey on blue", 0x17, kNormal},
      {"light blue on blue: underlined, bright", 0x19, kUnderlinedBright},
      {"blue on black, as the MDA reads it", 0x01, kUnderlined},
      {"blue on light grey: the background is lighter", 0x71, kReverse},
      {"red on yellow", 0xE4, kReverse},
      {"yellow on red", 0x4E, kBright},
      {"white on light grey", 0x7F, kBright},
      {"green on brown, the closest pair: brown is a shade lighter", 0x62, kReverse},
      {"the same colour twice shows nothing, as on a colour screen", 0x33, kNothing},
      {"black on black", 0x00, kNothing},
      {"the MDA's own bytes stay: normal", 0x07, kNormal},
      {"reverse", 0x70, kReverse},
      {"bright", 0x0F, kBright},
  };
  for (const Case& c : cases) EXPECT_EQ(mono_attribute(c.colour), c.mda) << c.what;
  // Whatever the colour, the byte is one the MDA shows as one of its looks, and never blinks.
  for (int colour = 0; colour < 256; ++colour) {
    const std::uint8_t b = mono_attribute(static_cast<std::uint8_t>(colour));
    EXPECT_TRUE(b == kNothing || b == kUnderlined || b == kUnderlinedBright || b == kNormal || b == kBright ||
                b == kReverse)
        << colour;
  }
}

TEST(MonoAttribute, OnlyAMonochromeAdapterGetsIt) {
  core::ResidentState s{};
  EXPECT_EQ(shown_attribute(s, 0x30), 0x30);
  s.video_segment = core::video::kMonoSegment;
  EXPECT_EQ(shown_attribute(s, 0x30), kReverse);
}

}  // namespace
}  // namespace zib::window
