#include "zib/window/book_pane.h"

#include <algorithm>
#include <array>

#include "zib/records/dos.h"
#include "zib/window/line_editor.h"

namespace zib::window::book_pane {

namespace {

namespace book = records::book;
namespace dos = records::dos;

constexpr std::uint16_t kLabelCells = kFieldColumn - kLabelColumn;
constexpr std::uint16_t kMissingCells = 14;

// Every move first takes the book's size anew: the book may have been replaced since the window
// opened (zib book import on the host), and no move may go past its end.
Redraw next_record_key(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  records::take_book_size(cpu, state);
  next_record(state);
  return Redraw::book;
}

Redraw previous_record_key(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  records::take_book_size(cpu, state);
  previous_record(state);
  return Redraw::book;
}

Redraw first_record_key(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  first_record(state);
  return Redraw::book;
}

Redraw last_record_key(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  records::take_book_size(cpu, state);
  last_record(state);
  return Redraw::book;
}

// A book that cannot grow (the disk full or write-protected, a write error) gets nothing: the
// record shown and the bar stay, and "Not added" says so, so that no one types the new record's
// fields into the record still on the screen.
Redraw append_key(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  if (append_blank_record(cpu, state)) return Redraw::book;
  show_passing_message(cpu, state, state.text_not_added);
  return Redraw::bar;
}

constexpr std::array<KeyEntry, 9> kBookKeys{{
    {key::kUp, bar_up},
    {key::kDown, bar_down},
    {key::kPgDn, next_record_key},
    {key::kPgUp, previous_record_key},
    {key::kHome, first_record_key},
    {key::kEnd, last_record_key},
    {key::kF4, edit_book_field},
    {key::kIns, append_key},
    {key::kF7, search_book},
}};

}  // namespace

constexpr Pane kPane{.keys = kBookKeys,
                     .help = text_of<&core::ResidentState::text_log_help>,
                     .help_end = text_of<&core::ResidentState::text_add_next>,
                     .bar = core::pane_bar(FocusPane::book),
                     .last_bar = nullptr,
                     .file = &core::ResidentState::notebook_handle};

void set_up(pc::Cpu& cpu, core::ResidentState& state) {
  auto handle = records::open_book(cpu, state);
  if (!handle) {
    put_text(cpu, state, state.text_file_not_found, screen::char_at(kMissingRow, kMissingColumn),
             state.settings.colour_menu, kMissingCells);
    return;
  }
  state.notebook_handle = *handle;
  state.last_record_pos =
      book::last_record_position(dos::seek(cpu, *handle, dos::Whence::kEnd, 0).value_or(0));
  // A record_pos from an earlier opening may lie beyond a book since cut short or replaced; a
  // field written there would leave the file no longer a dBASE table.
  if (!records::record_is_whole(state, state.record_pos)) state.record_pos = book::kFirstRecordPos;
  for (std::size_t i = 0; i < kShownFields.size(); ++i)
    put_text(cpu, state, state.*kShownFields[i].label,
             screen::char_at(kFirstRow + static_cast<int>(i), kLabelColumn), state.settings.colour_menu,
             kLabelCells);
}

void take_caller_record(core::ResidentState& state) {
  if (state.caller_record_pos == 0) return;
  state.record_pos = state.caller_record_pos;
  state.caller_record_pos = 0;
}

void draw_record(pc::Cpu& cpu, core::ResidentState& state) {
  if (state.notebook_handle == 0) return;
  // A caller's record found in the cut-short end of a book is not one the pane shows.
  if (!records::record_is_whole(state, state.record_pos)) state.record_pos = book::kFirstRecordPos;
  state.drawn_record_pos = state.record_pos;
  dos::seek(cpu, state.notebook_handle, dos::Whence::kStart, state.record_pos);
  for (std::size_t i = 0; i < kShownFields.size(); ++i)
    show_field(cpu, state, state.notebook_handle, kShownFields[i].field.length,
               screen::char_at(kFirstRow + static_cast<int>(i), kFieldColumn));
}

void redraw(pc::Cpu& cpu, core::ResidentState& state) {
  take_caller_record(state);
  draw_record(cpu, state);
}

// A book without one whole record keeps record 0 as the record shown, so no movement ever reaches
// the header.
void next_record(core::ResidentState& state) {
  std::uint32_t last = std::max(state.last_record_pos, book::kFirstRecordPos);
  state.record_pos = state.record_pos >= last || last - state.record_pos < book::kRecordLength
                         ? last
                         : state.record_pos + book::kRecordLength;
}

void previous_record(core::ResidentState& state) {
  state.record_pos = state.record_pos <= book::kFirstRecordPos ? book::kFirstRecordPos
                                                               : state.record_pos - book::kRecordLength;
}

void first_record(core::ResidentState& state) {
  state.record_pos = book::kFirstRecordPos;
}

void last_record(core::ResidentState& state) {
  state.record_pos = std::max(state.last_record_pos, book::kFirstRecordPos);
}

Redraw edit_book_field(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  std::size_t row = (state.cursor_pos - core::pane_bar(FocusPane::book).first) / screen::kRowBytes;
  if (state.notebook_handle == 0 || row >= kShownFields.size()) return Redraw::bar;
  blank_field_buffer(state.work_buffer());
  LineEditor editor(state.work_buffer().first(kShownFields[row].field.length));
  // The bar's position is its first cell's attribute byte; the field starts at its character.
  if (run_line_editor(cpu, state, editor, static_cast<std::uint16_t>(state.cursor_pos - 1),
                      state.settings.colour_text)) {
    records::take_book_size(cpu, state);  // the book may have been replaced while the field was typed
    write_book_field(cpu, state, row);
  }
  return Redraw::book;
}

Redraw search_book(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  if (state.notebook_handle == 0 || !ask_search_text(cpu, state)) return Redraw::bar;
  if (find_in_book(cpu, state)) return Redraw::book;
  show_not_found(cpu, state);
  return Redraw::bar;
}

bool write_book_field(pc::Cpu& cpu, core::ResidentState& state, std::size_t row) {
  if (state.notebook_handle == 0 || row >= kShownFields.size() ||
      !records::record_is_whole(state, state.drawn_record_pos))
    return false;
  const book::Field& f = kShownFields[row].field;
  dos::write_at(cpu, state, state.notebook_handle, state.drawn_record_pos + f.offset,
                state.work_buffer().first(f.length));
  return true;
}

bool append_blank_record(pc::Cpu& cpu, core::ResidentState& state) {
  if (state.notebook_handle == 0) return false;
  auto blanks = state.work_buffer().first<8>();
  std::fill(blanks.begin(), blanks.end(), ' ');
  return records::append_book_record(cpu, state, state.notebook_handle, blanks.first<7>());
}

bool find_in_book(pc::Cpu& cpu, core::ResidentState& state) {
  if (state.notebook_handle == 0) return false;
  state.search_in_log = 0;
  state.search_pos = book::kFirstRecordPos - book::kRecordLength;
  dos::seek(cpu, state.notebook_handle, dos::Whence::kStart, book::kFirstRecordPos - 1);
  for (;;) {
    state.search_pos += book::kRecordLength;
    // Whole records only: a match in a record cut short would name a record the pane cannot show.
    if (state.search_pos > state.last_record_pos) return false;
    for (const SearchPiece& piece : kSearchPieces) {
      if (dos::read(cpu, state, state.notebook_handle, state.work_buffer().first(piece.length)) !=
          piece.length)
        return false;
      if (piece.searched && match_text(state, piece.length)) {
        state.record_pos = state.search_pos;
        return true;
      }
    }
  }
}

}  // namespace zib::window::book_pane
