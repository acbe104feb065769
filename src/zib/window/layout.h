// The window's layout and key dispatch: the screen primitives every pane draws with, the frame, the
// focus that TAB moves between the panes, and the key loop with its redraw levels.
//
// Everything here runs inside the timer or DOS idle interrupt that opened the window, with
// interrupts enabled (activation.h): ticks nest underneath, so the dialer, the line hold and the
// call-record task may run between any two steps. Output goes straight into the 80x25 text page at
// video_segment; nothing here uses a video BIOS output service.
//
// Screen positions and the panes' bar geometry are the resident block's (core/state_values.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::window {

namespace screen = core::screen;
using core::FocusPane;

// Key codes as INT 16h AH=00h returns them: scan code high, character low, compared as a whole
// (tests/zib/window_keys_test.cpp holds them against the PC's keyboard and BIOS).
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
inline constexpr std::uint16_t kEsc = 0x011B;
inline constexpr std::uint8_t kEscCharacter = 0x1B;  // any key with this character closes the window
inline constexpr std::uint8_t kEnterChar = 0x0D;
inline constexpr std::uint8_t kBackspaceChar = 0x08;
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

// One look of the window's wait for a key: true when a key waits (INT 16h AH=01h). Otherwise a
// call that is pending is logged (records::start_record_task), between two of the window's own DOS
// calls, so that no call waits for the window to close; with none to log, the CPU halts until the
// next interrupt, as the BIOS's own key wait does, so an open window costs only the interrupts that
// come (a key, a tick, a line event), each of which ends the halt.
bool key_arrived(pc::Cpu& cpu, core::ResidentState& s);
// The next key, read once key_arrived has seen one: the wait of the fields being typed.
std::uint16_t next_key(pc::Cpu& cpu, core::ResidentState& s);

// The handler of the key table whose code is the whole key code, or null.
const KeyEntry* find_key(std::span<const KeyEntry> table, std::uint16_t code);
// The table of the pane that has the keyboard: any focus_pane value beyond the three others gives
// the options pane's.
std::span<const KeyEntry> keys_for(FocusPane focus_pane);

// --- Screen primitives

// A monochrome display adapter shows most colour attributes as plain text (the default bar, black
// on cyan, as blanks), so on one (video_segment at B000h) every attribute the window and the colour
// setup write becomes the MDA look nearest to how the colour reads; the colours kept in the
// settings stay as they are. By lightness (each colour's luminance on a colour display):
//   - foreground and background alike: nothing, as on a colour display;
//   - the background lighter than the foreground: reverse;
//   - otherwise normal text, underlined for a blue foreground (the MDA's own reading of blue on
//     black), bright where the foreground has the intensity bit.
std::uint8_t mono_attribute(std::uint8_t colour);
// The byte written for `colour`: itself on a colour adapter, mono_attribute() on a monochrome one.
std::uint8_t shown_attribute(const core::ResidentState& s, std::uint8_t colour);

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
// A message at row 19, column 9, in the Text colour, that stays only until the next key ("Not
// added", "Cannot dial"): the key loop puts back the cells it covered when that key comes.
void show_passing_message(pc::Cpu& cpu, core::ResidentState& s, std::span<const char> text);

// --- Focus

// Whether a pane can have the keyboard: the log and the book only while their files are open.
bool pane_available(const core::ResidentState& s, FocusPane p);
// Puts the bar on the pane's starting row with the pane's geometry.
void enter_pane(core::ResidentState& s, FocusPane p);
// The next available pane after focus_pane, in the order log, dial, book, options, entered.
void focus_next_pane(core::ResidentState& s);
// TAB: the next available pane in the order log, dial, book, options.
Redraw cycle_focus(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry& entry);

// --- The window

// Draws the frame, the labels and the panes' fixed parts, and sets up the panes (the book and the
// log are looked for here).
void draw_window(pc::Cpu& cpu, core::ResidentState& s);
// From redraw_book on: draws, reads keys and runs their handlers until the window is to close.
// While it waits for a key it logs the calls that come (key_arrived), and once the log has grown
// (by its own logging or a tick's) it brings the log's view up to date and redraws it; after a
// handler that waited for keys itself (a field being typed), when that handler has ended.
void run_key_loop(pc::Cpu& cpu, core::ResidentState& s);

}  // namespace zib::window
