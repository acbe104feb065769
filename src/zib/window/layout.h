// The window's frame and key loop, above the panes: the frame's lines and fixed texts, the table of
// the panes (each pane's row, in the order Tab moves through them), the focus, the help line, and
// the loop that reads keys, runs the handlers of the focused pane's table and redraws by levels.
//
// Everything here runs inside the timer or DOS idle interrupt that opened the window, with
// interrupts enabled (activation.h): ticks nest underneath, so the dialer, the line hold and the
// call-record task may run between any two steps. Output goes straight into the 80x25 text page at
// video_segment (screen.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/window/fields.h"
#include "zib/window/screen.h"

namespace zib::window {

// Where the frame and its fixed texts go; the colour setup's preview of the window takes them from
// here too.
namespace frame {
inline constexpr int kLastColumn = screen::kColumns - 1;
inline constexpr int kLastRow = screen::kRows - 1;
// The background: rows 1 to 23 and, as the count runs on, the first cell of row 24.
inline constexpr std::uint16_t kBackground = screen::char_at(1, 1);
inline constexpr std::uint16_t kBackgroundCells = 1840;
static_assert(kBackgroundCells == (kLastRow - 1) * screen::kColumns);
// The line above the search row.
inline constexpr int kSearchLineRow = 18;
// Full-width lines from column 0, in the order they are drawn; column 79 gets its B3h or corner after.
inline constexpr std::array<int, 6> kLineRows{0, kLastRow, 7, 22, 20, kSearchLineRow};
inline constexpr std::uint16_t kLineCells = 79;
inline constexpr int kPaneDivider = 60;  // between the book and the options, rows 1 to 6
inline constexpr int kPaneDividerLastRow = 6;
inline constexpr int kVersionColumn = 66;  // row 0
inline constexpr int kNumberRow = 21;      // "Number:", in the cells before the dial field
inline constexpr int kNumberColumn = 2;
inline constexpr std::uint16_t kNumberCells = 7;
// The help line: 70 cells of row 23 from column 2, the pane's keys from column 23, and the end
// text of a pane that has one from column 55, over the end of the first.
inline constexpr int kHelpRow = 23;
inline constexpr int kHelpColumn = 2;
inline constexpr int kHelpEndColumn = 72;
inline constexpr int kHelpPaneColumn = 23;
inline constexpr int kHelpPaneEndColumn = 55;

// The frame's characters (code page 437): single lines, and no junctions where they cross.
namespace box {
inline constexpr std::uint8_t kHorizontal = 0xC4;
inline constexpr std::uint8_t kVertical = 0xB3;
inline constexpr std::uint8_t kTopLeft = 0xDA;
inline constexpr std::uint8_t kTopRight = 0xBF;
inline constexpr std::uint8_t kBottomLeft = 0xC0;
inline constexpr std::uint8_t kBottomRight = 0xD9;
}  // namespace box
}  // namespace frame

// --- The panes and the focus

// The row of a pane; any focus_pane value beyond the four gives the options pane's.
const Pane& pane(FocusPane p);
// The key table of the pane that has the keyboard.
std::span<const KeyEntry> keys_for(FocusPane focus_pane);
// Whether a pane can have the keyboard: the log and the book only while their files are open.
bool pane_available(const core::ResidentState& state, FocusPane p);
// Puts the bar on the pane's starting row with the pane's geometry.
void enter_pane(core::ResidentState& state, FocusPane p);
// The next available pane after focus_pane, in the order log, dial, book, options, entered.
void focus_next_pane(core::ResidentState& state);
// TAB, a key of every pane: the next available pane in the order log, dial, book, options.
Redraw cycle_focus(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry& entry);

// Row 23: "F10-Reset TAB-Select" and the focused pane's keys, in the Help colour.
void draw_help_line(pc::Cpu& cpu, const core::ResidentState& state);

// --- The window

// Draws the frame, the labels and the panes' fixed parts, and sets up the panes (the book and the
// log are looked for here).
void draw_window(pc::Cpu& cpu, core::ResidentState& state);
// From redraw_book on: draws, reads keys and runs their handlers until the window is to close.
// While it waits for a key it logs the calls that come (key_arrived), and once the log has grown
// (by its own logging or a tick's) it brings the log's view up to date and redraws it; after a
// handler that waited for keys itself (a field being typed), when that handler has ended.
void run_key_loop(pc::Cpu& cpu, core::ResidentState& state);

}  // namespace zib::window
