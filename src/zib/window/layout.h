// The window's layout and key dispatch: the screen primitives every pane draws with, the frame, the
// focus that TAB moves between the panes, and the key loop with its redraw levels.
//
// Everything here runs inside the timer or DOS idle interrupt that opened the window, with
// interrupts enabled (activation.h): ticks nest underneath, so the dialer, the line hold and the
// call-record task may run between any two steps. Output goes straight into the 80x25 text page at
// video_segment; nothing here uses a video BIOS output service.
//
// A screen position is a byte offset into that page: 160 x row + 2 x column for a cell's character,
// one more for its attribute. A bar position is the offset of an attribute byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::window {

namespace screen {
inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr std::uint16_t kRowBytes = 2 * kColumns;
inline constexpr std::uint16_t kPageBytes = kRowBytes * kRows;  // the 4000-byte image of tempor.tmp
inline constexpr std::uint16_t kCells = kColumns * kRows;

constexpr std::uint16_t char_at(int row, int col) {
  return static_cast<std::uint16_t>(kRowBytes * row + 2 * col);
}
constexpr std::uint16_t bar_at(int row, int col) {
  return static_cast<std::uint16_t>(char_at(row, col) + 1);
}
constexpr int row_of(std::uint16_t offset) {
  return offset / kRowBytes;
}
static_assert(kPageBytes == 4000);
}  // namespace screen

// The panes, as focus_pane numbers them.
namespace pane {
inline constexpr std::uint8_t kLog = 0;
inline constexpr std::uint8_t kDial = 1;
inline constexpr std::uint8_t kBook = 2;
inline constexpr std::uint8_t kOptions = 3;
inline constexpr std::uint8_t kCount = 4;
}  // namespace pane

// Key codes as INT 16h AH=00h returns them: scan code high, character low, compared as a whole.
namespace key {
inline constexpr std::uint16_t kUp = 0x4800;
inline constexpr std::uint16_t kDown = 0x5000;
inline constexpr std::uint16_t kRight = 0x4D00;
inline constexpr std::uint16_t kLeft = 0x4B00;
inline constexpr std::uint16_t kEnd = 0x4F00;
inline constexpr std::uint16_t kHome = 0x4700;
inline constexpr std::uint16_t kPgDn = 0x5100;
inline constexpr std::uint16_t kPgUp = 0x4900;
inline constexpr std::uint16_t kTab = 0x0F09;
inline constexpr std::uint16_t kEnter = 0x1C0D;
inline constexpr std::uint16_t kIns = 0x5200;
inline constexpr std::uint16_t kF3 = 0x3D00;
inline constexpr std::uint16_t kF4 = 0x3E00;
inline constexpr std::uint16_t kF7 = 0x4100;
inline constexpr std::uint16_t kShiftF7 = 0x5A00;
inline constexpr std::uint16_t kF10 = 0x4400;
inline constexpr std::uint8_t kEscCharacter = 0x1B;  // any key with this character closes the window
}  // namespace key

// Where a key handler ends: the redraw levels, each drawing its own part and then everything of the
// levels after it, or the closing of the window.
enum class Redraw : std::uint8_t {
  book,     // the phone-book record, then as log
  log,      // the ten log entries, then as options
  options,  // the option values, then as bar
  bar,      // the help line and the bar; then the next key is read
  close,    // close_window
};

// A key table entry. The handler gets the entry it was reached through, so that one routine can
// serve two keys; the bar geometry it works on is bar_first, bar_last and cursor_pos.
struct KeyEntry;
using KeyHandler = Redraw (*)(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry& entry);
struct KeyEntry {
  std::uint16_t code;
  KeyHandler handler;
};

// The handler of the key table whose code is the whole key code, or null.
const KeyEntry* find_key(std::span<const KeyEntry> table, std::uint16_t code);
// The table of the pane that has the keyboard: any focus_pane value beyond the three others gives
// the options pane's.
std::span<const KeyEntry> keys_for(std::uint8_t focus_pane);

// --- Screen primitives

// Writes the characters of a "$"-terminated text from the character offset `at`, each with `attr`,
// into at most `cells` consecutive cells (a text reaching the end of a row goes on at the next). The
// "$" is not written; nor is anything beyond the text's own storage or beyond the page.
void put_text(pc::Cpu& cpu, const core::ResidentState& s, std::span<const char> text, std::uint16_t at,
              std::uint8_t attr, std::uint16_t cells);
void put_text(pc::Cpu& cpu, const core::ResidentState& s, std::span<const std::uint8_t> text,
              std::uint16_t at, std::uint8_t attr, std::uint16_t cells);
// `count` cells of one character and attribute from the character offset `at`, within the page.
void fill_cells(pc::Cpu& cpu, const core::ResidentState& s, std::uint16_t at, std::uint8_t ch,
                std::uint8_t attr, std::uint16_t count);
// Writes the attribute into the cursor_width cells of the bar at cursor_pos; the characters stay.
void paint_bar(pc::Cpu& cpu, const core::ResidentState& s, std::uint8_t attr);
// Row 23: "F10-Reset TAB-Select" and the focused pane's keys, in the Help colour.
void draw_help_line(pc::Cpu& cpu, const core::ResidentState& s);

// --- Focus

// Bar geometry of each pane as entering it sets it; the log pane's last row is log_last_bar.
struct BarGeometry {
  std::uint16_t first;
  std::uint16_t last;
  std::uint16_t cursor;
  std::uint8_t width;
};
inline constexpr std::array<BarGeometry, pane::kCount> kBarGeometry{{
    {screen::bar_at(8, 1), screen::bar_at(17, 1), screen::bar_at(8, 1), 78},  // log
    {screen::bar_at(21, 9), screen::bar_at(21, 9), screen::bar_at(21, 9),
     21},                                                                      // dial: the field and one cell
    {screen::bar_at(1, 9), screen::bar_at(6, 9), screen::bar_at(3, 9), 50},    // book: on the Name row
    {screen::bar_at(1, 73), screen::bar_at(6, 73), screen::bar_at(1, 73), 5},  // options
}};
static_assert(kBarGeometry[pane::kLog].first == 0x0503 && kBarGeometry[pane::kLog].last == 0x0AA3);
static_assert(kBarGeometry[pane::kDial].first == 0x0D33);
static_assert(kBarGeometry[pane::kBook].first == 0x00B3 && kBarGeometry[pane::kBook].last == 0x03D3 &&
              kBarGeometry[pane::kBook].cursor == 0x01F3);
static_assert(kBarGeometry[pane::kOptions].first == 0x0133 && kBarGeometry[pane::kOptions].last == 0x0453);
// The first opening is on the options pane: the block's defaults are its geometry.
static_assert(core::ResidentState{}.focus_pane == pane::kOptions &&
              core::ResidentState{}.bar_first == kBarGeometry[pane::kOptions].first &&
              core::ResidentState{}.bar_last == kBarGeometry[pane::kOptions].last &&
              core::ResidentState{}.cursor_pos == kBarGeometry[pane::kOptions].cursor &&
              core::ResidentState{}.cursor_width == kBarGeometry[pane::kOptions].width &&
              core::ResidentState{}.log_last_bar == kBarGeometry[pane::kLog].last);

// Whether a pane can have the keyboard: the log and the book only while their files are open.
bool pane_available(const core::ResidentState& s, std::uint8_t p);
// Puts the bar on the pane's starting row with the pane's geometry.
void enter_pane(core::ResidentState& s, std::uint8_t p);
// The next available pane after focus_pane, in the order log, dial, book, options, entered.
void focus_next_pane(core::ResidentState& s);
// TAB: the next available pane in the order log, dial, book, options.
Redraw cycle_focus(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry& entry);

// --- The window

// Draws the frame, the labels and the panes' fixed parts, and sets up the panes (the book and the
// log are looked for here).
void draw_window(pc::Cpu& cpu, core::ResidentState& s);
// From redraw_book on: draws, reads keys and runs their handlers until the window is to close.
void run_key_loop(pc::Cpu& cpu, core::ResidentState& s);

}  // namespace zib::window
