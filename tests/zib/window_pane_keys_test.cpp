// The phone-book and call-log panes driven by keys, as a person uses them: ZIB installed from the
// prompt, Ctrl+Alt+K, the panes read from video memory and the files from the drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phone/exchange.h"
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
void open_on(WindowPc& pc, FocusPane pane) {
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
  open_on(pc, FocusPane::book);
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
  open_on(pc, FocusPane::book);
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
  open_on(pc, FocusPane::book);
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

// Ins when the book cannot grow, in the book pane and in the log pane, and the log pane's Ins when
// the entry's number cannot be read. Before, the book pane added nothing and said nothing, leaving
// the old record on the screen for the "new" one's fields to be typed into, and the log pane's Ins
// after a failed read appended a record with a blank PHONE. Now nothing is added, the record and
// the bar stay, and "Not added" stands on the search row until the next key.
TEST(PaneKeys, InsThatCannotAddSaysNotAddedAndChangesNothing) {
  using Faults = pc::HostDrive::Faults;
  struct Case {
    const char* what;
    FocusPane pane;
    void (*fault)(Faults&);
  };
  const Case cases[] = {
      {"book pane, disk full", FocusPane::book, [](Faults& f) { f.free_bytes = 0; }},
      {"book pane, write-protected", FocusPane::book, [](Faults& f) { f.write_protected = true; }},
      {"book pane, write error", FocusPane::book, [](Faults& f) { f.write_error = true; }},
      {"log pane, disk full", FocusPane::log, [](Faults& f) { f.free_bytes = 0; }},
      {"log pane, the number's read failing", FocusPane::log, [](Faults& f) { f.read_error = true; }},
  };
  const std::string book = book_of({{"1111111", "Anna"}, {"2222222", "Bert"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowPc pc({.files = {{"notebook.dbf", book}, {"zib.log", testing::log_entry(1, "7654321", "New")}}});
    open_on(pc, FocusPane::book);
    pc.keys({pc::scan::kPgDn, pc::scan::kDown});  // record 1, the bar on the Descr. row
    if (c.pane == FocusPane::log) open_on(pc, FocusPane::log);
    std::uint16_t bar = pc.state().cursor_pos;
    c.fault(pc.faults());
    pc.key(pc::scan::kIns);
    pc.faults() = Faults{};
    EXPECT_EQ(pc.text(19, 9, 20), "Not added" + std::string(11, ' '));
    EXPECT_EQ(testing::attribute(pc.m, 19, 9), pc.state().settings.colour_text);
    EXPECT_EQ(pc.text(3, 9, 4), "Bert") << "the record shown stays";
    EXPECT_EQ(pc.state().record_pos, records::book::record_position(1));
    EXPECT_EQ(pc.state().cursor_pos, bar) << "and the bar";
    EXPECT_EQ(pc.get("notebook.dbf"), book);
    pc.key(pc::scan::kUp);  // the next key takes the message away
    EXPECT_EQ(pc.text(19, 9, 20), std::string(20, ' '));
    EXPECT_EQ(testing::attribute(pc.m, 19, 9), pc.state().settings.colour_border);
  }
}

TEST(LogPaneKeys, TwelveCallsAreViewedAsTheLastTen) {
  WindowPc pc({.files = {{"zib.log", log_of(12)}}});
  open_on(pc, FocusPane::log);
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
      {pc::scan::kDown, 9, 15}, {pc::scan::kUp, 8, 15},   {pc::scan::kUp, 8, 14},
      {pc::scan::kEnd, 17, 14}, {pc::scan::kEnd, 17, 15}, {pc::scan::kDown, 17, 15},  // last row, last page
      {pc::scan::kPgUp, 17, 5}, {pc::scan::kPgUp, 17, 0}, {pc::scan::kHome, 8, 0},
      {pc::scan::kUp, 8, 0},  // row 8 of the first page
      {pc::scan::kPgDn, 8, 10}, {pc::scan::kPgDn, 8, 15}, {pc::scan::kHome, 8, 0},
      {pc::scan::kRight, 8, 0},  // Right does nothing
  };
  WindowPc pc({.files = {{"zib.log", log}}});
  open_on(pc, FocusPane::log);
  EXPECT_EQ(first_row(pc), entry(15));
  int i = 0;
  for (const Step& s : steps) {
    pc.key(s.scan);
    EXPECT_EQ(bar_row(pc), s.row) << "step " << i;
    EXPECT_EQ(first_row(pc), entry(s.first)) << "step " << i;
    ++i;
  }
}

// A call logged while the window is open and the keyboard is on the log (the number is put into
// the queue as the line side puts it). A view that shows the end of the log follows the new entry
// onto its last page, as far as keeps the bar's entry on the page; the bar stays on the entry it
// was on, so a key about to be pressed acts on the entry chosen. Another view stays where it is,
// and only its limit grows: End and End reach the new entry.
TEST(LogPaneKeys, ANewEntryIsFollowedOnTheLastPageAndTheBarStaysOnItsEntry) {
  struct Case {
    const char* what;
    int entries;
    std::vector<std::uint8_t> keys;  // after TAB to the pane, which puts the bar on row 8
    int first_after;                 // the entry on row 8 once the call is logged
    int bar_row_after;
  };
  const Case cases[] = {
      {"last page, bar on row 12",
       12,
       {pc::scan::kDown, pc::scan::kDown, pc::scan::kDown, pc::scan::kDown},
       3,
       11},
      {"last page, bar on row 8", 12, {}, 2, 8},
      {"a page further back", 25, {pc::scan::kPgUp}, 5, 8},
      {"a short log, bar on row 10", 3, {pc::scan::kDown, pc::scan::kDown}, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowPc pc({.files = {{"zib.log", log_of(c.entries)}}});
    open_on(pc, FocusPane::log);
    for (auto k : c.keys) pc.key(k);
    std::string under_bar = pc.text(bar_row(pc), 22, 7);
    records::testing::RecordsPc::receive(pc.state(), "7777777");
    pc.run_for(0.5);
    ASSERT_EQ(pc.get("zib.log").size(), 68u * (c.entries + 1));
    EXPECT_EQ(pc.text(8, 22, 7), std::to_string(1000000 + c.first_after));
    EXPECT_EQ(bar_row(pc), c.bar_row_after);
    EXPECT_EQ(pc.text(bar_row(pc), 22, 7), under_bar) << "the bar on the entry it was on";
    EXPECT_EQ(testing::attribute(pc.m, bar_row(pc), 22), pc.state().settings.colour_cursor);
    pc.keys({pc::scan::kEnd, pc::scan::kEnd});
    int last_row = std::min(c.entries + 1, 10) + 7;
    EXPECT_EQ(bar_row(pc), last_row);
    EXPECT_EQ(pc.text(last_row, 22, 7), "7777777") << "End reaches the new entry";
  }
}

TEST(LogPaneKeys, AShortLogOpensAtItsFirstEntryWithTheBarOnTheNewest) {
  WindowPc pc({.files = {{"zib.log", log_of(3)}}});
  pc.state().focus_pane = FocusPane::log;  // the keyboard was on the log when the window last closed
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
    EXPECT_NE(pc.state().focus_pane, FocusPane::log);
  }
}

TEST(LogPaneKeys, EnterShowsTheLoggedCallerInTheBookAndInsWritesANewNumber) {
  std::string log = log_of(2) + testing::log_entry(3, "Unknown", "") + testing::log_entry(4, "7654321", "");
  WindowPc pc({.files = {{"zib.log", log},
                         {"notebook.dbf", book_of({{"5550000", "Somebody"}, {"1000001", "Known"}})}}});
  open_on(pc, FocusPane::log);
  pc.keys({pc::scan::kDown, pc::scan::kEnter});
  EXPECT_EQ(pc.text(3, 9, 5), "Known");
  EXPECT_EQ(pc.state().focus_pane, FocusPane::log) << "the keyboard stays in the log pane";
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

TEST(LogPaneKeys, F3DialsTheLoggedNumber) {
  std::string log = testing::log_entry(1, "2334567", "Somebody");
  WindowPc pc({.line = true, .files = {{"zib.log", log}}});
  open_on(pc, FocusPane::log);
  pc.key(kF3);
  EXPECT_EQ(pc.text(21, 9, 20), "2334567" + std::string(13, ' '));
  EXPECT_EQ(pc.state().focus_pane, FocusPane::log);
  pc.run_for(20);
  EXPECT_EQ(pc.line->last_dialled(), "2334567");
}

// A logged number that is not seven digits cannot be called back: the dialer passes over what is
// not a digit, so before, "233?567" dialled the six-digit wrong number 233567. Now "Cannot dial"
// stands on the search row until the next key, and nothing is dialled.
TEST(LogPaneKeys, F3RefusesANumberThatCannotBeCalledBack) {
  for (std::string_view number : {"233?567", "Unknown", "Unkept "}) {
    std::string log = testing::log_entry(1, "5550000", "") + testing::log_entry(2, number, "");
    WindowPc pc({.line = true, .files = {{"zib.log", log}}});
    open_on(pc, FocusPane::log);
    pc.key(kF7);
    pc.type("Alice");
    pc.key(pc::scan::kEnter);  // found nowhere: "Could not find" on the search row
    pc.key(pc::scan::kEnd);
    pc.key(kF3);
    EXPECT_EQ(pc.text(19, 9, 20), "Cannot dial" + std::string(9, ' ')) << number;
    EXPECT_EQ(testing::attribute(pc.m, 19, 9), pc.state().settings.colour_text) << number;
    EXPECT_EQ(pc.text(21, 9, 20), std::string(20, ' ')) << number << ": the dial field as it was";
    pc.run_for(20);
    EXPECT_TRUE(pc.line->dialled().empty()) << number;
    EXPECT_EQ(pc.state().dial_state, core::DialState::idle) << number;
    pc.key(pc::scan::kLeft);  // a key of no action: the message goes, the row is as it was
    EXPECT_EQ(pc.text(19, 2, 21), "Search:Could not find") << number;
  }
}

// F4 on each row: what is typed replaces the field, filled with spaces; nothing else of the book
// changes, and Esc changes nothing at all.
TEST(BookPaneKeys, F4RewritesTheFieldUnderTheBar) {
  struct Case {
    const char* what;
    int ups;  // from the Name row
    std::string typed;
    std::uint8_t last_key;
    int field;
    std::string stored;  // the field afterwards, as far as it is given; the rest spaces
  };
  const Case cases[] = {
      {"Name", 0, "Alice Example", pc::scan::kEnter, 2, "Alice Example"},
      {"Date takes 9 characters", 1, "31.12.1999X", pc::scan::kEnter, 1, "31.12.199"},
      {"Phone, 15 bytes", 2, "0123456789ABCDEFG", pc::scan::kEnter, 0, "0123456789ABCDE"},
      {"Voice, wrapping up", 3, "Mailbox", pc::scan::kEnter, 5, "Mailbox"},
      {"Enter on an empty field", 0, "", pc::scan::kEnter, 2, ""},
      {"Esc", 0, "Changed", pc::scan::kEsc, 2, "Bert"},
  };
  const std::string before = book_of({{"1111111", "Anna"}, {"2222222", "Bert"}});
  for (const Case& c : cases) {
    WindowPc pc({.files = {{"notebook.dbf", before}}});
    open_on(pc, FocusPane::book);
    pc.key(pc::scan::kPgDn);
    for (int i = 0; i < c.ups; ++i) pc.key(pc::scan::kUp);
    pc.key(kF4);
    pc.type(c.typed);
    pc.key(c.last_key);
    const records::book::Field& f = records::book::kFields[c.field];
    std::string field = c.stored;
    field.resize(f.length, ' ');
    EXPECT_EQ(pc.text(1 + c.field, 9, f.length), field) << c.what;
    pc.key(pc::scan::kEsc);
    std::string want = before;
    if (c.last_key == pc::scan::kEnter) want.replace(557 + f.offset, f.length, field);
    EXPECT_EQ(pc.get("notebook.dbf"), want) << c.what;
  }
}

TEST(BookPaneKeys, F7FindsTheFirstRecordHoldingTheText) {
  const std::string book = to_string(testing::make_full_book({
      {{"1111111", "", "Record not FOUND", "", "", ""}},
      {{"2222222", "", std::string(46, ' ') + "Acro", "ss the line", "", ""}},
      {{"3333333", "", "Zacharias", "", "", ""}},
  }));
  struct Case {
    std::string text;
    std::string name;  // the record shown afterwards
    bool found;
  };
  const Case cases[] = {
      {"FOUND", "Record not FOUND", true},
      {"Zach", "Zacharias", true},
      {"Acro", std::string(46, ' ') + "Acro", true},
      {"Across", "Zacharias", false},  // only across the end of NAME and the start of DESCR
      {"", "Zacharias", false},
  };
  for (const Case& c : cases) {
    WindowPc pc({.files = {{"notebook.dbf", book}}});
    open_on(pc, FocusPane::book);
    pc.key(pc::scan::kEnd);
    pc.key(kF7);
    EXPECT_EQ(pc.text(19, 2, 7), "Search:");
    pc.type(c.text);
    pc.key(pc::scan::kEnter);
    EXPECT_EQ(pc.text(3, 9, static_cast<int>(c.name.size())), c.name) << c.text;
    EXPECT_EQ(pc.text(19, 9, 14) == "Could not find", !c.found) << c.text;
    if (c.found) {  // the same search again finds the same record: every search starts at record 0
      pc.keys({kF7});
      pc.type(c.text);
      pc.key(pc::scan::kEnter);
      EXPECT_EQ(pc.text(3, 9, static_cast<int>(c.name.size())), c.name) << c.text;
    }
  }
}

// Esc at the search prompt keeps the previous search whole: Shift+F7 in the log goes on with it.
TEST(LogPaneKeys, EscAtTheSearchPromptKeepsThePreviousText) {
  WindowPc pc({.files = {{"zib.log", log_of(12)}}});
  open_on(pc, FocusPane::log);
  pc.key(kF7);
  pc.type("Caller 3");
  pc.key(pc::scan::kEnter);
  EXPECT_EQ(pc.text(8, 22, 7), "1000003");
  pc.key(kF7);
  pc.type("Xy");
  pc.key(pc::scan::kEsc);
  EXPECT_EQ(std::string(pc.state().search_text.data(), 8), "Caller 3");
  EXPECT_EQ(pc.state().search_len, 8);
}

TEST(LogPaneKeys, SearchAndShiftF7) {
  std::string log = log_of(12);
  WindowPc pc({.files = {{"zib.log", log}}});
  open_on(pc, FocusPane::log);
  auto row8 = [&] { return pc.text(8, 22, 7); };
  auto shift_f7 = [&] { pc.key(kF7, pc::mod::kShift); };

  shift_f7();  // before any search text: asks for one, like F7
  EXPECT_EQ(pc.text(19, 2, 7), "Search:");
  pc.type("Caller 1");
  pc.key(pc::scan::kEnter);
  EXPECT_EQ(row8(), "1000001");
  EXPECT_EQ(bar_row(pc), 8);
  shift_f7();  // after a hit: the next entry holding it
  EXPECT_EQ(row8(), "1000010");
  EXPECT_EQ(pc.text(10, 22, 7), std::string(7, ' ')) << "rows after the last entry are blank";
  pc.key(pc::scan::kDown);
  pc.key(pc::scan::kDown);
  EXPECT_EQ(bar_row(pc), 9) << "the bar stays on the rows with an entry";
  shift_f7();
  EXPECT_EQ(row8(), "1000011");
  shift_f7();
  EXPECT_EQ(pc.text(19, 9, 14), "Could not find");
  EXPECT_EQ(row8(), "1000011") << "the view is unchanged";
  std::uint32_t stopped = pc.state().search_pos;
  shift_f7();  // after Could not find: fails again at once
  EXPECT_EQ(pc.state().search_pos, stopped + 68);
  EXPECT_EQ(pc.text(19, 9, 14), "Could not find");

  pc.key(kF7);
  pc.key(pc::scan::kEnter);  // an empty text searches the whole log and finds nothing
  EXPECT_EQ(pc.text(19, 9, 14), "Could not find");
  EXPECT_EQ(pc.state().search_len, 0);
}

TEST(LogPaneKeys, ShiftF7AfterABookSearchStartsAtTheFirstEntry) {
  WindowPc pc({.files = {{"zib.log", log_of(12)}, {"notebook.dbf", book_of({{"1", "Caller"}})}}});
  open_on(pc, FocusPane::book);
  pc.key(kF7);
  pc.type("Caller");
  pc.key(pc::scan::kEnter);
  ASSERT_EQ(pc.state().search_pos, 322u);
  for (int i = 0; i < 3 && pc.state().focus_pane != FocusPane::log; ++i) pc.key(pc::scan::kTab);
  pc.key(kF7, pc::mod::kShift);
  EXPECT_EQ(pc.text(8, 22, 7), "1000000");
}

TEST(LogPaneKeys, F4RewritesOnlyTheNameTextOfTheEntry) {
  const std::string log = log_of(3);
  struct Case {
    const char* what;
    std::string typed;
    std::uint8_t last_key;
    std::string name;
  };
  const Case cases[] = {
      {"typed", "Called back", pc::scan::kEnter, "Called back"},
      {"Enter on an empty field", "", pc::scan::kEnter, ""},
      {"Esc", "Never", pc::scan::kEsc, "Caller 1"},
  };
  for (const Case& c : cases) {
    WindowPc pc({.files = {{"zib.log", log}}});
    open_on(pc, FocusPane::log);
    pc.keys({pc::scan::kDown, kF4});
    EXPECT_EQ(pc.text(9, 30, 40), "\x04" + std::string(39, ' ')) << "the field is shown empty";
    pc.type(c.typed);
    pc.key(c.last_key);
    std::string name = c.name;
    name.resize(40, ' ');
    EXPECT_EQ(pc.text(9, 30, 40), name) << c.what;
    pc.key(pc::scan::kEsc);
    std::string want = log;
    want.replace(68 + 28, 40, name);
    EXPECT_EQ(pc.get("zib.log"), want) << c.what;
  }
}

// A log cut by a crash: the view stays on entry boundaries, and no key writes into the partial
// entry or dials from it.
TEST(LogPaneKeys, LogOfOddSize) {
  const std::string log = log_of(12) + testing::log_entry(13, "7777777", "Cut").substr(0, 40);
  WindowPc pc({.line = true, .files = {{"zib.log", log}}});
  pc.state().focus_pane = FocusPane::log;
  pc.hotkey();
  EXPECT_EQ(pc.text(8, 22, 7), "1000003");
  EXPECT_EQ(pc.text(17, 22, 7), "7777777");
  EXPECT_EQ(bar_row(pc), 17) << "on the newest entry";
  pc.key(kF4);
  pc.type("Overwritten");
  pc.key(pc::scan::kEnter);
  pc.key(kF3);
  pc.run_for(15);
  EXPECT_TRUE(pc.line->dialled().empty());
  pc.key(pc::scan::kUp);
  pc.key(kF4);
  pc.type("Whole");
  pc.key(pc::scan::kEnter);
  pc.key(pc::scan::kEsc);
  std::string want = log;
  want.replace(11 * 68 + 28, 40, "Whole" + std::string(35, ' '));
  EXPECT_EQ(pc.get("zib.log"), want);
}

// A caller whose number is in the book calls while a field is being typed: the text goes into the
// record on the screen, the log names the caller, and the caller's record is shown at the next
// redraw. The window is opened over a program that keeps DOS free, so the ticks under the window
// may run the call-record task.
TEST(BookPaneKeys, CallWhileAFieldIsTyped) {
  WindowPc pc({.line = true,
               .files = {{"notebook.dbf", book_of({{"1111111", "Anna"}, {"1234567", "Bert Caller"}})}},
               .autoexec = {"ZIB 1", "BUSY"}});
  open_on(pc, FocusPane::book);
  pc.key(kF4);
  pc.type("Ann");
  phone::IncomingCall call;
  call.number = "1234567";
  pc.line->place_call(call);
  pc.run_for(14);
  ASSERT_EQ(pc.get("zib.log").size(), 68u) << "the call is logged under the open window";
  ASSERT_EQ(pc.get("zib.log").substr(20, 7), "1234567");
  EXPECT_EQ(pc.get("zib.log").substr(28, 11), "Bert Caller");
  EXPECT_EQ(pc.text(3, 9, 4), "Ann\x04") << "still typing";
  pc.type("a Alpha");
  pc.key(pc::scan::kEnter);
  EXPECT_EQ(pc.text(3, 9, 11), "Bert Caller") << "the caller is shown at the redraw";
  pc.key(pc::scan::kEsc);
  std::string b = pc.get("notebook.dbf");
  EXPECT_EQ(b.substr(322 + 24, 12), "Anna Alpha  ");
  EXPECT_EQ(b.substr(557 + 24, 12), "Bert Caller ");
}

}  // namespace
}  // namespace zib::window
