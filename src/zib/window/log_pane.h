// The call-log pane: ten entries of zib.log on rows 8 to 17 of the window, browsed, annotated,
// searched, dialled and carried into the phone book.
//
// Everything here runs in the window's key loop, inside the timer or idle interrupt that opened
// the window, with interrupts enabled. The call-record task may append to the log through the same
// log_handle between any two DOS calls; it puts the handle's position back where it found it, so an
// operation here seeks once at its start and reads on from there.
//
// The view always starts on an entry boundary, also in a log whose size is no multiple of 68 (cut
// by a crash or an outside editor). A partial entry at the end takes a row once its stamp and
// number (the first 27 bytes) are there, and shows what of it is whole; no key writes into it or
// dials from it. A row without an entry is blank, and the bar stays on the rows that hold one.
#pragma once

#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/records/formats.h"
#include "zib/window/fields.h"

namespace zib::window::log_pane {

inline constexpr int kFirstRow = 8;
inline constexpr int kRows = 10;
inline constexpr std::uint32_t kPageBytes = kRows * records::log_file::kEntrySize;  // 680
inline constexpr int kMissingRow = 12;  // "File not found" when the log cannot be used
inline constexpr int kMissingColumn = 26;

// An entry is shown in two pieces, searched separately: stamp and number at column 2, the space
// and name text at column 29.
inline constexpr std::size_t kHeadLength = 27;
inline constexpr std::size_t kTailLength = 41;
inline constexpr int kHeadColumn = 2;
inline constexpr int kTailColumn = 29;
inline constexpr int kNameColumn = 30;
static_assert(kHeadLength + kTailLength == records::log_file::kEntrySize);
static_assert(kTailColumn + 1 == kNameColumn && kHeadLength + 1 == records::log_file::kNameOffset);

inline constexpr std::uint16_t kFirstBar = core::pane_bar(FocusPane::log).first;  // row 8
static_assert(kFirstBar == screen::bar_at(kFirstRow, 1));

// The bar position of the last row of a page that holds `rows` entries (1 to 10).
constexpr std::uint16_t last_bar_for(std::uint32_t rows) {
  return static_cast<std::uint16_t>(kFirstBar + screen::kRowBytes * (rows - 1));
}
static_assert(last_bar_for(kRows) == 0x0AA3);

// The rows a log of this size fills: its whole entries, and a partial one whose first piece is
// there.
constexpr std::uint32_t rows_of(std::uint32_t size) {
  return size / records::log_file::kEntrySize + (size % records::log_file::kEntrySize >= kHeadLength ? 1 : 0);
}
static_assert(rows_of(68) == 1 && rows_of(680) == 10 && rows_of(68 + 26) == 1 && rows_of(68 + 27) == 2);

// The pane's row: the bar on the rows that hold an entry (log_last_bar), the view moving at its
// top and bottom rows; available while the log is open.
extern const Pane kPane;

// Opening of the pane, while the window is drawn, after the book's: opens the log into log_handle and works
// out the view (the last page, on entry boundaries). A log that cannot be opened or is shorter than one entry
// shows "File not found" and leaves log_handle 0.
void set_up(pc::Cpu& cpu, core::ResidentState& state);

// After the call-record task has added to the log (log_appended): the view's limit grows to the
// new end, and a view that showed the end of the log follows the new entries onto its last page,
// the bar staying on its entry. A pane that had no log comes with the first entry.
void take_new_entries(pc::Cpu& cpu, core::ResidentState& state);

// The entry drawing of redraw_log: the rows from log_view_pos on; log_last_bar becomes the last row
// drawn with an entry, and with the keyboard on the pane the bar is kept on the rows with one.
void redraw(pc::Cpu& cpu, core::ResidentState& state);

// The file offset of the number (byte 20) of the entry on the bar's row.
std::uint32_t log_row_offset(const core::ResidentState& state, std::uint16_t bar);

// Whether the entry on the bar's row is in the log in full, all 68 bytes.
bool entry_is_whole(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t bar);

// View movement. Moving on never goes beyond log_view_last, nor back from a view that a search
// left beyond it.
void scroll_back(core::ResidentState& state, std::uint32_t bytes);
void scroll_on(core::ResidentState& state, std::uint32_t bytes);

// Writes the 40 bytes of work_buffer as the name text of the entry on the bar's row, if whole.
bool write_log_name(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t bar);

// The scan of search_log from the entry at `start` on: each entry's two pieces in turn; a hit puts
// that entry on row 8 and the bar on it. search_pos is left at the entry where the scan stopped.
bool find_in_log(pc::Cpu& cpu, core::ResidentState& state, std::uint32_t start);

// Enter: the phone-book record of the entry's number, or record 0 when no whole record holds it.
// False, with nothing done, without a book or a whole entry on the bar's row, or when its number
// could not be read.
bool show_logged_caller(pc::Cpu& cpu, core::ResidentState& state);

// Ins: as Enter when the number is in the book; otherwise a new record with the number, unless
// it is the failure text "Unknown ". False when nothing is to be shown; "Not added" on the search
// row when the number could not be read whole or the book could not grow.
bool write_logged_number(pc::Cpu& cpu, core::ResidentState& state);

// Where Shift+F7 continues: after the entry a log search stopped at; from the first entry when the
// last search was the phone book's or stopped anywhere but on an entry boundary.
std::uint32_t continued_search_start(const core::ResidentState& state);

}  // namespace zib::window::log_pane
