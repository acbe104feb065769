// The phone-book and call-log panes driven by keys, as a person uses them: ZIB installed from the
// prompt, Ctrl+Alt+K, the panes read from video memory and the files from the drive.
#include <gtest/gtest.h>

#include <string>

#include "support/pane_fixture.h"
#include "support/window_fixture.h"
#include "zib/window/layout.h"

namespace zib::window {
namespace {

using testing::WindowPc;
using testing::WindowPcOptions;

constexpr std::uint8_t kF3 = pc::scan::kF1 + 2;
constexpr std::uint8_t kF4 = pc::scan::kF1 + 3;
constexpr std::uint8_t kF7 = pc::scan::kF1 + 6;

std::string to_string(const records::testing::Bytes& b) {
  return std::string(b.begin(), b.end());
}

std::string book_of(const std::vector<records::testing::Rec>& recs) {
  return to_string(records::testing::make_book(recs));
}

// n entries, the k-th from number 100000k and named "Caller k".
std::string log_of(int n) {
  std::string log;
  for (int k = 0; k < n; ++k)
    log += testing::log_entry(k + 1, std::to_string(1000000 + k), "Caller " + std::to_string(k));
  return log;
}

// The window opened, and TAB pressed until the keyboard is on the pane.
void open_on(WindowPc& pc, std::uint8_t pane) {
  pc.hotkey();
  for (int i = 0; i < 4 && pc.state().focus_pane != pane; ++i) pc.key(pc::scan::kTab);
  ASSERT_EQ(pc.state().focus_pane, pane);
}

int bar_row(WindowPc& pc) {
  return pc.state().cursor_pos / 160;
}

TEST(BookPaneKeys, StepsThroughTheRecordsWithinTheBook) {
  WindowPc pc({.files = {{"notebook.dbf",
                          book_of({{"1111111", "Anna"}, {"2222222", "Bert"}, {"3333333", "Carl"}})}}});
  open_on(pc, pane::kBook);
  auto name = [&] { return pc.text(3, 9, 4); };
  EXPECT_EQ(name(), "Anna");
  pc.key(pc::scan::kPgUp);
  EXPECT_EQ(name(), "Anna") << "PgUp on record 0";
  pc.key(pc::scan::kPgDn);
  EXPECT_EQ(name(), "Bert");
  pc.key(pc::scan::kEnd);
  EXPECT_EQ(name(), "Carl");
  pc.key(pc::scan::kPgDn);
  EXPECT_EQ(name(), "Carl") << "PgDn on the last record";
  pc.key(pc::scan::kHome);
  EXPECT_EQ(name(), "Anna");
  pc.key(pc::scan::kEsc);
  EXPECT_EQ(pc.state().record_pos, 322u);
}

TEST(BookPaneKeys, TheBarWrapsAtBothEnds) {
  WindowPc pc;
  open_on(pc, pane::kBook);
  EXPECT_EQ(bar_row(pc), 3) << "entering the pane puts the bar on the Name row";
  EXPECT_EQ(testing::attribute(pc.m, 3, 9), pc.state().settings.colour_cursor);
  pc.keys({pc::scan::kUp, pc::scan::kUp});
  EXPECT_EQ(bar_row(pc), 1);
  pc.key(pc::scan::kUp);
  EXPECT_EQ(bar_row(pc), 6);
  pc.key(pc::scan::kDown);
  EXPECT_EQ(bar_row(pc), 1);
}

TEST(BookPaneKeys, InsOnTheDefaultBookShowsTheNewEmptyRecordAtOnce) {
  WindowPc pc;  // the installer has written the default book
  open_on(pc, pane::kBook);
  EXPECT_EQ(pc.text(3, 25, 16), "Record not FOUND");
  pc.key(pc::scan::kIns);
  EXPECT_EQ(pc.text(3, 9, 50), std::string(50, ' '));
  EXPECT_EQ(bar_row(pc), 3) << "the bar stays on its row";
  EXPECT_EQ(pc.state().record_pos, 557u);
  pc.key(pc::scan::kEnd);
  EXPECT_EQ(pc.state().record_pos, 557u);
  pc.key(pc::scan::kHome);
  EXPECT_EQ(pc.text(3, 25, 16), "Record not FOUND");
  pc.key(pc::scan::kEsc);
  std::string b = pc.get("notebook.dbf");
  ASSERT_EQ(b.size(), 792u);
  EXPECT_EQ(b[4], 2);
  EXPECT_EQ(b[556], ' ');
  EXPECT_EQ(b.back(), ' ');
}

TEST(LogPaneKeys, TwelveCallsAreViewedAsTheLastTen) {
  WindowPc pc({.files = {{"zib.log", log_of(12)}}});
  open_on(pc, pane::kLog);
  EXPECT_EQ(pc.text(8, 2, 27), log_of(12).substr(2 * 68, 27));
  EXPECT_EQ(pc.text(17, 29, 41), log_of(12).substr(11 * 68 + 27, 41));
  EXPECT_EQ(bar_row(pc), 8) << "TAB puts the bar on the first row";
}

TEST(LogPaneKeys, MovingTheBarAndTheView) {
  const std::string log = log_of(25);
  auto first_row = [&](WindowPc& pc) { return pc.text(8, 22, 7); };
  auto entry = [&](int k) { return log.substr(68 * k + 20, 7); };
  struct Step {
    std::uint8_t scan;
    int row;    // of the bar afterwards
    int first;  // entry on row 8 afterwards
  };
  // The window opens on entries 15 to 24; TAB to the pane puts the bar on row 8.
  const Step steps[] = {
      {pc::scan::kDown, 9, 15}, {pc::scan::kUp, 8, 15},
      {pc::scan::kUp, 8, 14},   {pc::scan::kEnd, 17, 14},
      {pc::scan::kEnd, 17, 15}, {pc::scan::kDown, 17, 15},  // last row, last page
      {pc::scan::kPgUp, 17, 5}, {pc::scan::kPgUp, 17, 0},
      {pc::scan::kHome, 8, 0},  {pc::scan::kUp, 8, 0},  // row 8 of the first page
      {pc::scan::kPgDn, 8, 10}, {pc::scan::kPgDn, 8, 15},
      {pc::scan::kHome, 8, 0},  {0x4D, 8, 0},  // Right does nothing
  };
  WindowPc pc({.files = {{"zib.log", log}}});
  open_on(pc, pane::kLog);
  EXPECT_EQ(first_row(pc), entry(15));
  int i = 0;
  for (const Step& s : steps) {
    pc.key(s.scan);
    EXPECT_EQ(bar_row(pc), s.row) << "step " << i;
    EXPECT_EQ(first_row(pc), entry(s.first)) << "step " << i;
    ++i;
  }
}

TEST(LogPaneKeys, AShortLogOpensAtItsFirstEntryWithTheBarOnTheNewest) {
  WindowPc pc({.files = {{"zib.log", log_of(3)}}});
  pc.state().focus_pane = pane::kLog;  // the keyboard was on the log when the window last closed
  pc.hotkey();
  EXPECT_EQ(pc.text(8, 22, 7), "1000000");
  EXPECT_EQ(bar_row(pc), 10);
  pc.key(pc::scan::kDown);
  EXPECT_EQ(bar_row(pc), 10) << "the bar stays on the rows with an entry";
  EXPECT_EQ(pc.text(8, 22, 7), "1000000");
}

TEST(LogPaneKeys, LogOfSixtySevenBytesIsMissing) {
  WindowPc pc({.files = {{"zib.log", log_of(1).substr(0, 67)}}});
  pc.hotkey();
  EXPECT_EQ(pc.text(12, 26, 14), "File not found");
  for (int i = 0; i < 4; ++i) {
    pc.key(pc::scan::kTab);
    EXPECT_NE(pc.state().focus_pane, pane::kLog);
  }
}

TEST(LogPaneKeys, EnterShowsTheLoggedCallerInTheBookAndInsWritesANewNumber) {
  std::string log = log_of(2) + testing::log_entry(3, "Unknown", "") + testing::log_entry(4, "7654321", "");
  WindowPc pc({.files = {{"zib.log", log},
                         {"notebook.dbf", book_of({{"5550000", "Somebody"}, {"1000001", "Known"}})}}});
  open_on(pc, pane::kLog);
  pc.keys({pc::scan::kDown, pc::scan::kEnter});
  EXPECT_EQ(pc.text(3, 9, 5), "Known");
  EXPECT_EQ(pc.state().focus_pane, pane::kLog) << "the keyboard stays in the log pane";
  pc.keys({pc::scan::kUp, pc::scan::kEnter});
  EXPECT_EQ(pc.text(3, 9, 8), "Somebody") << "not in the book: record 0";
  pc.keys({pc::scan::kDown, pc::scan::kIns});
  EXPECT_EQ(pc.text(3, 9, 5), "Known") << "Ins for a known number shows its record";
  pc.keys({pc::scan::kDown, pc::scan::kIns});
  EXPECT_EQ(pc.text(3, 9, 5), "Known") << "Ins does nothing for Unknown";
  pc.keys({pc::scan::kDown, pc::scan::kIns});
  EXPECT_EQ(pc.text(1, 9, 15), "7654321        ");
  EXPECT_EQ(pc.text(3, 9, 8), std::string(8, ' '));
  pc.key(pc::scan::kEsc);
  std::string b = pc.get("notebook.dbf");
  ASSERT_EQ(b.size(), 1027u);
  EXPECT_EQ(b.substr(792, 15), "7654321        ");
  EXPECT_EQ(b[4], 3);
}

TEST(LogPaneKeys, F3DialsTheLoggedNumberAndNothingForUnknown) {
  std::string log = testing::log_entry(1, "2334567", "Somebody") + testing::log_entry(2, "Unknown", "");
  WindowPc pc({.line = true, .files = {{"zib.log", log}}});
  open_on(pc, pane::kLog);
  pc.key(kF3);
  EXPECT_EQ(pc.text(21, 9, 20), "2334567" + std::string(13, ' '));
  EXPECT_EQ(pc.state().focus_pane, pane::kLog);
  pc.run_for(20);
  EXPECT_EQ(pc.line->last_dialled(), "2334567");

  std::size_t calls = pc.line->dialled().size();
  pc.keys({pc::scan::kDown, kF3});
  EXPECT_EQ(pc.text(21, 9, 8), "Unknown ");
  pc.run_for(20);
  EXPECT_EQ(pc.line->dialled().size(), calls) << "no digit reaches the exchange";
  EXPECT_EQ(pc.state().dial_state, 0);
}

}  // namespace
}  // namespace zib::window
