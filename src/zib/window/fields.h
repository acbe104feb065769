// What the window's panes share, above the screen and below the panes themselves: a field shown
// from a file, the buffer a field is typed into, the text search and its prompt on the search row,
// the bar's moves within a pane, the passing messages of the search row, and the row that describes
// a pane to the frame (Pane).
//
// Everything here runs in the window's key loop, inside the timer or idle interrupt that opened the
// window, with interrupts enabled: the call-record task may run between any two DOS calls.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/window/screen.h"

namespace zib::window {

// --- A pane as the frame sees it

// A text of the resident block, as a pane's row names it.
using PaneText = std::span<const char> (*)(const core::ResidentState& state);
template <auto Member>
constexpr std::span<const char> text_of(const core::ResidentState& state) {
  return state.*Member;
}

// One pane of the window, the one place that says what the frame and the focus need of it: its
// key table, its part of the help line, where its bar runs, and when it can have the keyboard.
// Each pane's file holds its row; the frame lists them in the order Tab moves through them.
struct Pane {
  std::span<const KeyEntry> keys;
  PaneText help;      // the pane's keys on the help line
  PaneText help_end;  // written over the end of `help` (the book's "Add PgUp/Dn-Next"); null: none
  core::PaneBar bar;
  // The bar's last position when the pane's rows change with its contents (the log), else null.
  std::uint16_t core::ResidentState::*last_bar;
  // The file handle that must be open for the pane to have the keyboard; null: always.
  std::uint16_t core::ResidentState::*file;
};

// --- Fields

// Reads n bytes (at most 50) from the handle's current position into work_buffer and shows them
// from the character offset `at` in the Text colour, up to the first "$" among them. Fewer than n
// bytes: nothing is shown and the result is false.
bool show_field(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle, std::size_t n,
                std::uint16_t at);

// Fills the buffer with spaces: a field or name text is edited from empty.
void blank_field_buffer(std::span<std::uint8_t, core::ResidentState::kBufferSize> buffer);

// --- The search, on the search row: the prompt and the 20-character text field.

inline constexpr int kSearchRow = 19;
inline constexpr int kSearchPromptColumn = 2;
inline constexpr int kSearchColumn = 9;

// Whether the first search_len characters of search_text occur, byte for byte, among the first n
// bytes of work_buffer. An empty search text matches nothing.
bool match_text(core::ResidentState& state, std::size_t n);

// The search prompt of both panes: "Search:" on the search row and the LineEditor for the text.
// The text is typed into work_buffer and taken into search_text and search_len only on Enter, so
// Esc leaves the previous search exactly as it was. Gives whether a text was accepted.
bool ask_search_text(pc::Cpu& cpu, core::ResidentState& state);

// "Could not find" on the search row.
void show_not_found(pc::Cpu& cpu, core::ResidentState& state);

// A message on the search row, in the Text colour, that stays only until the next key ("Not
// added", "Cannot dial"): the key loop puts back the cells it covered when that key comes
// (take_back_message).
void show_passing_message(pc::Cpu& cpu, core::ResidentState& state, std::span<const char> text);
void take_back_message(pc::Cpu& cpu, core::ResidentState& state);

// --- The bar

// Up and Down move the bar a row within bar_first and bar_last, wrapping from the last row to the
// first and back (the options and the phone book).
Redraw bar_up(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry& entry);
Redraw bar_down(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry& entry);

}  // namespace zib::window
