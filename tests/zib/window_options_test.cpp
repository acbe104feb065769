// The options pane through the keyboard: the bar's wrap, the switches, the two counts and their
// limits, and a change kept in config.zib from one opening to the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/window_fixture.h"

namespace zib::window {
namespace {

using testing::config_bytes;
using testing::kAllOptions;
namespace option = core::option;
using testing::WindowPc;

constexpr std::uint8_t kUp = pc::scan::kUp, kDown = pc::scan::kDown, kPgUp = pc::scan::kPgUp,
                       kPgDn = pc::scan::kPgDn;

struct Shown {
  std::uint8_t flags, redial, ring;
  int bar_row;
};

Shown shown_after(const std::vector<std::uint8_t>& keys, std::uint8_t redial = 1, std::uint8_t ring = 2) {
  WindowPc pc({.files = {{"config.zib", config_bytes(kAllOptions, redial, ring)}}});
  pc.hotkey();
  for (auto k : keys) pc.key(k);
  auto& s = pc.state();
  // What the pane shows is what the settings hold.
  for (int bit = 0; bit < 4; ++bit)
    EXPECT_EQ(pc.text(1 + bit, 74, 3), (s.settings.option_flags >> bit) & 1 ? " ON" : "OFF") << bit;
  EXPECT_EQ(pc.cell(5, 76).ch, s.settings.redial_setting | 0x30);
  EXPECT_EQ(pc.cell(6, 76).ch, s.settings.ring_setting | 0x30);
  return {s.settings.option_flags, s.settings.redial_setting, s.settings.ring_setting,
          1 + (s.cursor_pos - 0x0133) / 160};
}

TEST(OptionsPane, KeysMoveTheBarAndChangeTheSettings) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> keys;
    std::uint8_t flags, redial, ring;
    int bar_row;
  };
  const Case cases[] = {
      {"Up on row 1 goes to row 6", {kUp}, kAllOptions, 1, 2, 6},
      {"Down on row 6 goes to row 1", {kUp, kDown}, kAllOptions, 1, 2, 1},
      {"PgDn switches Sound off", {kPgDn}, kAllOptions & ~option::kSound, 1, 2, 1},
      {"PgUp switches it too", {kPgDn, kPgUp}, kAllOptions, 1, 2, 1},
      {"PgUp on Filter", {kDown, kPgUp}, kAllOptions & ~option::kFilter, 1, 2, 2},
      {"PgDn on Show Wind. and Autolift",
       {kDown, kDown, kPgDn, kDown, kPgDn},
       option::kSound | option::kFilter,
       1,
       2,
       4},
      {"Retr. Dial stops at 9",
       {kUp, kUp, kPgUp, kPgUp, kPgUp, kPgUp, kPgUp, kPgUp, kPgUp, kPgUp, kPgUp},
       kAllOptions,
       9,
       2,
       5},
      {"Retr. Dial stops at 0", {kUp, kUp, kPgDn, kPgDn}, kAllOptions, 0, 2, 5},
      {"Ring count counts up", {kUp, kPgUp}, kAllOptions, 1, 3, 6},
      {"Ring count stops at 0", {kUp, kPgDn, kPgDn, kPgDn}, kAllOptions, 1, 0, 6},
  };
  for (const Case& c : cases) {
    Shown s = shown_after(c.keys);
    EXPECT_EQ(s.flags, c.flags) << c.what;
    EXPECT_EQ(s.redial, c.redial) << c.what;
    EXPECT_EQ(s.ring, c.ring) << c.what;
    EXPECT_EQ(s.bar_row, c.bar_row) << c.what;
  }
}

TEST(OptionsPane, ACountAboveNineFromTheFileStillGoesUpAndDown) {
  EXPECT_EQ(shown_after({kUp, kPgUp}, 1, 12).ring, 13);
  EXPECT_EQ(shown_after({kUp, kPgDn, kPgDn}, 1, 12).ring, 10);
  EXPECT_EQ(shown_after({kUp, kUp, kPgUp}, 200, 2).redial, 201);
}

TEST(OptionsPane, AChangeSurvivesClosingAndReopening) {
  WindowPc pc({.files = {{"config.zib", config_bytes()}}});
  pc.hotkey();
  pc.keys({kPgDn, kUp, kPgUp});  // Sound off, Ring count 3
  pc.key(pc::scan::kEsc);
  EXPECT_EQ(pc.get("config.zib"), config_bytes(kAllOptions & ~option::kSound, 1, 3));
  pc.state().settings.option_flags = kAllOptions;  // what the file says counts at the next opening
  pc.hotkey();
  EXPECT_EQ(pc.text(1, 74, 3), "OFF");
  EXPECT_EQ(pc.cell(6, 76).ch, '3');
  EXPECT_EQ(pc.state().cursor_pos, 0x0453) << "the bar stays where it was";
}

}  // namespace
}  // namespace zib::window
