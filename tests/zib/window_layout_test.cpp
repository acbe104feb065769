// The window's frame and key dispatch: the frame cell by cell, the help line of each pane, TAB
// between the panes, and the key loop's rules for F10, Esc and unknown keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard_bios.h"
#include "support/mcr_values.h"
#include "support/pane_fixture.h"
#include "support/window_fixture.h"
#include "zib/window/layout.h"

namespace zib::window {
namespace {

using testing::config_bytes;
using testing::kAllOptions;
using testing::WindowPc;

// Colours told apart: text, menu, cursor, border, help.
constexpr std::uint8_t kText = 0x1F, kMenu = 0x1E, kCursor = 0x30, kBorder = 0x17, kHelp = 0x4F;
const std::string kColours{static_cast<char>(kText), static_cast<char>(kMenu), static_cast<char>(kCursor),
                           static_cast<char>(kBorder), static_cast<char>(kHelp)};

WindowPc open_window() {
  return WindowPc({.files = {{"config.zib", config_bytes(kAllOptions, 1, 2, kColours)}}});
}

// Neither the book nor the log: the installer made the default book, which goes again.
void without_files(WindowPc& pc) {
  std::filesystem::remove(pc.file("notebook.dbf"));
}

// --- On a bare machine's video memory

using Screen = testing::BareScreen;

TEST(HelpLine, ShowsEachPanesKeysInTheHelpColourAndNothingElse) {
  const std::string reset = "F10-Reset TAB-Select ";
  struct Case {
    FocusPane focus;
    std::string line;
  };
  const Case cases[] = {
      {FocusPane::log, reset + "F3-Dial F4-Edit F7-Search <INS>-Write to Book"},
      {FocusPane::dial, reset + "F4-Edit & Dial"},
      {FocusPane::book, reset + "F3-Dial F4-Edit F7-Search <INS>-Add PgUp/Dn-Next"},
      {FocusPane::options, reset + "PgUp/Dn-Change"},
      {static_cast<FocusPane>(9), reset + "PgUp/Dn-Change"},  // any other value: as options
  };
  for (const Case& c : cases) {
    Screen sc;
    sc.s.focus_pane = c.focus;
    sc.s.settings.colour_help = kHelp;
    draw_help_line(sc.m.cpu, sc.s);
    EXPECT_EQ(sc.row(23, 2, 70), c.line + std::string(70 - c.line.size(), ' ')) << static_cast<int>(c.focus);
    EXPECT_EQ(sc.row(23, 0, 2) + sc.row(23, 72, 8), std::string(10, '.'));
    for (int col = 2; col < 72; ++col) EXPECT_EQ(sc.attr(23, col), kHelp) << col;
  }
}

TEST(CycleFocus, VisitsLogDialBookOptionsPassingOverPanesWhoseFileIsNotOpen) {
  struct Case {
    bool log, book;
    std::vector<FocusPane> tabs;  // focus_pane after each TAB from the options pane
  };
  using enum FocusPane;
  const Case cases[] = {
      {false, false, {dial, options, dial, options}},
      {true, false, {log, dial, options, log}},
      {false, true, {dial, book, options, dial}},
      {true, true, {log, dial, book, options}},
  };
  for (const Case& c : cases) {
    core::ResidentState s{};
    pc::Machine m;
    s.log_handle = c.log ? 5 : 0;
    s.notebook_handle = c.book ? 6 : 0;
    s.log_last_bar = screen::bar_at(12, 1);  // a log of four entries
    std::vector<FocusPane> seen;
    for (std::size_t i = 0; i < c.tabs.size(); ++i) {
      EXPECT_EQ(cycle_focus(m.cpu, s, {key::kTab, cycle_focus}), Redraw::bar);
      seen.push_back(s.focus_pane);
      const core::PaneBar& g = core::pane_bar(s.focus_pane);
      EXPECT_EQ(s.bar_first, g.first);
      EXPECT_EQ(s.bar_last, s.focus_pane == FocusPane::log ? screen::bar_at(12, 1) : g.last);
      EXPECT_EQ(s.cursor_pos, g.cursor) << "entering a pane puts the bar on its starting row";
      EXPECT_EQ(s.cursor_width, g.width);
    }
    EXPECT_EQ(seen, c.tabs);
  }
}

// --- The frame, cell by cell

TEST(Frame, LinesCornersAndLabelsInTheirColoursWithNoJunctions) {
  WindowPc pc = open_window();
  without_files(pc);
  pc.hotkey();
  auto expect_run = [&](int row, int col, const std::string& chars, std::uint8_t attr) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
      int c = col + static_cast<int>(i);
      EXPECT_EQ(pc.cell(row, c).ch, static_cast<std::uint8_t>(chars[i])) << row << "," << c;
      EXPECT_EQ(pc.cell(row, c).attr, attr) << row << "," << c;
    }
  };
  const std::string line78(78, '\xC4');
  expect_run(0, 0, "\xDA" + std::string(65, '\xC4'), kBorder);
  expect_run(0, 66, "v0.04", kMenu);
  expect_run(0, 71, std::string(8, '\xC4') + "\xBF", kBorder);
  for (int row : {7, 18, 20, 22}) expect_run(row, 0, "\xB3" + line78 + "\xB3", kBorder);
  expect_run(24, 0, "\xC0" + line78 + "\xD9", kBorder);
  for (int row = 1; row <= 23; ++row) {
    expect_run(row, 0, "\xB3", kBorder);
    expect_run(row, 79, "\xB3", kBorder);
  }
  for (int row = 1; row <= 6; ++row) expect_run(row, 60, "\xB3", kBorder);
  expect_run(1, 1, std::string(59, ' '), kBorder);
  expect_run(4, 1, std::string(26, ' '), kBorder);
  expect_run(4, 27, "File not found", kMenu);  // no book
  expect_run(8, 1, std::string(78, ' '), kBorder);
  expect_run(19, 1, std::string(78, ' '), kBorder);
  expect_run(21, 1, " ", kBorder);
  expect_run(21, 2, "Number:", kMenu);
  expect_run(21, 9, std::string(21, ' '), kBorder);
  expect_run(12, 26, "File not found", kMenu);  // no zib.log yet
  const char* labels[] = {
      "Sound     :", "Filter    :", "Show Wind.:", "Autolift  :", "Retr. Dial:", "Ring count:"};
  for (int row = 1; row <= 6; ++row) expect_run(row, 62, labels[row - 1], kMenu);
  for (int row = 1; row <= 4; ++row) expect_run(row, 74, " ON", row == 1 ? kCursor : kText);
  expect_run(5, 76, "1", kText);
  expect_run(6, 76, "2", kText);
  expect_run(1, 73, " ", kCursor);
  expect_run(1, 77, " ", kCursor);
  expect_run(23, 2, "F10-Reset TAB-Select PgUp/Dn-Change", kHelp);
}

// --- The key loop

std::uint8_t mcr(WindowPc& pc) {
  return pc.m.ports.peek(0x3FC);
}

TEST(KeyLoop, F10ReleasesTheLineInEveryPaneAndRedrawsNothing) {
  WindowPc pc({.files = {{"config.zib", config_bytes(kAllOptions, 1, 2, kColours)},
                         {"zib.log", std::string(68, ' ')}}});
  pc.hotkey();
  for (FocusPane focus : {FocusPane::options, FocusPane::log, FocusPane::dial, FocusPane::book}) {
    ASSERT_EQ(pc.state().focus_pane, focus);
    pc.m.memory.write8(pc.segment(), screen::char_at(23, 60), 'X');
    pc.key(pc::scan::kF10);
    EXPECT_EQ(pc.state().window_state, core::WindowState::open);
    EXPECT_EQ(pc.state().line_held, 0);
    EXPECT_EQ(pc.state().dial_state, core::DialState::idle);
    EXPECT_EQ(mcr(pc), test_support::mcr_value::kIdle) << "OUT2 only: the line is free";
    EXPECT_EQ(pc.cell(23, 60).ch, 'X') << "F10 redraws nothing";
    pc.type("x");  // a key of no pane: the help line and the bar are drawn again
    EXPECT_NE(pc.cell(23, 60).ch, 'X');
    pc.key(pc::scan::kTab);
  }
}

TEST(KeyLoop, AnyKeyWhoseCharacterIsEscClosesTheWindowFromEveryPane) {
  struct Case {
    const char* what;
    std::function<void(WindowPc&)> keys;
  };
  const Case cases[] = {
      {"Esc", [](WindowPc& pc) { pc.key(pc::scan::kEsc); }},
      {"Ctrl+[", [](WindowPc& pc) { pc.key(0x1A, pc::mod::kCtrl); }},
      {"Alt with 2 and 7 on the keypad",
       [](WindowPc& pc) {
         pc.m.keyboard.press(pc::scan::kAlt);
         for (std::uint8_t k : {pc::scan::kDown, pc::scan::kHome}) {
           pc.run_for(0.02);
           pc.m.keyboard.press(k);
           pc.run_for(0.02);
           pc.m.keyboard.release(k);
         }
         pc.run_for(0.02);
         pc.m.keyboard.release(pc::scan::kAlt);
         pc.run_for(0.1);
       }},
  };
  for (const Case& c : cases) {
    for (int tabs : {0, 1}) {
      WindowPc pc = open_window();
      pc.hotkey();
      for (int i = 0; i < tabs; ++i) pc.key(pc::scan::kTab);
      c.keys(pc);
      EXPECT_EQ(pc.state().window_state, core::WindowState::closed)
          << c.what << " in pane " << static_cast<int>(pc.state().focus_pane);
    }
  }
}

TEST(KeyLoop, ShiftTabAndKeypadDigitsWithNumLockDoNothing) {
  WindowPc pc = open_window();
  pc.hotkey();
  pc.key(pc::scan::kTab, pc::mod::kShift);  // 0F00h, not TAB
  pc.key(pc::scan::kNumLock);
  pc.keys({pc::scan::kUp, pc::scan::kPgDn, pc::scan::kPgUp});  // 4838h "8", 5133h "3", 4939h "9"
  EXPECT_EQ(pc.state().window_state, core::WindowState::open);
  EXPECT_EQ(pc.state().focus_pane, FocusPane::options);
  EXPECT_EQ(pc.state().cursor_pos, 0x0133);
  EXPECT_EQ(pc.state().settings.option_flags, kAllOptions);
  pc.key(pc::scan::kNumLock);
  pc.key(pc::scan::kUp);  // Up again with NumLock off
  EXPECT_EQ(pc.state().cursor_pos, 0x0453);
}

TEST(KeyLoop, TabAlternatesDialAndOptionsWhenNeitherFileIsOpenAndRepaintsTheBar) {
  WindowPc pc = open_window();
  without_files(pc);
  pc.hotkey();
  auto attrs = [&](int row, int col, int n) {
    std::vector<std::uint8_t> a;
    for (int i = 0; i < n; ++i) a.push_back(pc.cell(row, col + i).attr);
    return a;
  };
  EXPECT_EQ(attrs(1, 73, 5), std::vector<std::uint8_t>(5, kCursor));
  pc.key(pc::scan::kTab);
  EXPECT_EQ(pc.state().focus_pane, FocusPane::dial);
  EXPECT_EQ(attrs(1, 73, 5), std::vector<std::uint8_t>(5, kText)) << "columns 73 and 77 were Border blanks";
  EXPECT_EQ(attrs(21, 9, 21), std::vector<std::uint8_t>(21, kCursor));
  EXPECT_EQ(pc.text(23, 23, 14), "F4-Edit & Dial");
  pc.key(pc::scan::kTab);
  EXPECT_EQ(pc.state().focus_pane, FocusPane::options);
  EXPECT_EQ(attrs(21, 9, 21), std::vector<std::uint8_t>(21, kText));
  EXPECT_EQ(pc.text(23, 23, 14), "PgUp/Dn-Change");
}

TEST(KeyLoop, ReopensOnTheNextAvailablePaneWhenTheKeptOneHasNoFile) {
  struct Case {
    FocusPane kept, opened;
  };
  for (Case c : {Case{FocusPane::log, FocusPane::dial}, Case{FocusPane::book, FocusPane::options}}) {
    WindowPc pc = open_window();
    without_files(pc);
    enter_pane(pc.state(), c.kept);
    pc.hotkey();
    EXPECT_EQ(pc.state().focus_pane, c.opened) << static_cast<int>(c.kept);
    EXPECT_EQ(pc.state().cursor_pos, core::pane_bar(c.opened).cursor);
    EXPECT_EQ(
        pc.cell(screen::row_of(core::pane_bar(c.opened).cursor), c.opened == FocusPane::dial ? 9 : 73).attr,
        kCursor);
  }
}

}  // namespace
}  // namespace zib::window
