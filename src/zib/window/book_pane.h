// The phone-book pane: one record of notebook.dbf on rows 1 to 6 of the window, stepped through,
// edited field by field, extended by a blank record and searched for a text.
//
// Everything here runs in the window's key loop, inside the timer or idle interrupt that opened
// the window, with interrupts enabled. The call-record task can run between any two DOS calls and
// uses the same notebook_handle; it puts the handle's file position back where it found it and hands
// a caller's record over in caller_record_pos instead of moving record_pos, so an operation here
// seeks once at its start and reads on from there. The pane shows, edits and appends only whole
// records: a record position it uses always lies on a record boundary at or before last_record_pos.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/records/formats.h"
#include "zib/window/fields.h"

namespace zib::window::book_pane {

inline constexpr int kFirstRow = 1;  // PHONE; the six shown fields follow row by row
inline constexpr int kLabelColumn = 2;
inline constexpr int kFieldColumn = 9;
inline constexpr int kMissingRow = 4;  // "File not found" when the book cannot be opened
inline constexpr int kMissingColumn = 27;

// The six shown fields, indexed by the bar's row minus 1, with their labels in the resident block.
struct ShownField {
  const records::book::Field& field;
  std::array<char, 8> core::ResidentState::*label;
};
inline constexpr std::array<ShownField, 6> kShownFields{{
    {records::book::kFields[0], &core::ResidentState::text_phone},
    {records::book::kFields[1], &core::ResidentState::text_date},
    {records::book::kFields[2], &core::ResidentState::text_name},
    {records::book::kFields[3], &core::ResidentState::text_descr},
    {records::book::kFields[4], &core::ResidentState::text_addr},
    {records::book::kFields[5], &core::ResidentState::text_voice},
}};
static_assert(kShownFields[0].field.length == 15 && kShownFields[1].field.length == 9 &&
              kShownFields[2].field.offset == 24 && kShownFields[5].field.offset == 174);

// The search reads a record in these pieces, from its deletion flag on: flag, PHONE and LAST
// together, then NAME, DESCR, MEMO1 and MEMO2; SEL, NN and RING are read but not searched. A text
// is found only within one piece.
struct SearchPiece {
  std::uint8_t length;
  bool searched;
};
inline constexpr std::array<SearchPiece, 6> kSearchPieces{
    {{25, true}, {50, true}, {50, true}, {50, true}, {50, true}, {10, false}}};
static_assert([] {
  std::uint32_t sum = 0;
  for (const SearchPiece& p : kSearchPieces) sum += p.length;
  return sum == records::book::kRecordLength;
}());

// The pane's row: the bar on the six fields, wrapping between the first and the last as the
// options pane's does; available while the book is open.
extern const Pane kPane;

// Pane setup, while the window is drawn, after the option labels and "Number:": opens the book
// into notebook_handle, takes last_record_pos from its size (whole records only) and brings a
// record_pos kept from an earlier opening back to record 0 when it no longer names a whole record
// of this book. The labels are drawn; without a book, "File not found" at row 4, column 27 in the
// Menu colour.
void set_up(pc::Cpu& cpu, core::ResidentState& state);

// A caller's record found by the call-record task while the window is open waits in
// caller_record_pos (the task never moves record_pos under a window operation); it becomes the
// record shown here. Run at every record redraw and once more as the window closes.
void take_caller_record(core::ResidentState& state);

// The record drawing of redraw_book: the six fields of record_pos, which becomes the record the
// pane was drawn from (drawn_record_pos). A field that cannot be read in full is not drawn.
void draw_record(pc::Cpu& cpu, core::ResidentState& state);

// The book's part of redraw_book: the caller's record taken over, then the record drawn.
void redraw(pc::Cpu& cpu, core::ResidentState& state);

// Record movement, within the whole records of the book.
void next_record(core::ResidentState& state);
void previous_record(core::ResidentState& state);
void first_record(core::ResidentState& state);
void last_record(core::ResidentState& state);

// F4: the field under the bar typed afresh with the LineEditor and, on Enter, written into the
// record drawn on the screen, even if a caller's record is taken over meanwhile.
Redraw edit_book_field(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry& entry);

// F7: a new search text, then the book searched from record 0. Nothing found: "Could not find"
// on the search row, as the log's search shows it.
Redraw search_book(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry& entry);

// Writes the field of the given row (0 to 5) from work_buffer into the record drawn on the screen,
// filled with spaces to its width. False, with nothing written, when that record is not whole.
bool write_book_field(pc::Cpu& cpu, core::ResidentState& state, std::size_t row);

// Ins: a record of spaces at the end of the book; record_pos and last_record_pos move to it.
// False, with the book and record_pos as they were, when the book could not grow.
bool append_blank_record(pc::Cpu& cpu, core::ResidentState& state);

// The scan of search_book: every whole record from record 0 on, piece by piece; at the first piece
// holding the search text record_pos moves to that record and the result is true.
bool find_in_book(pc::Cpu& cpu, core::ResidentState& state);

}  // namespace zib::window::book_pane
