#include "zib/window/book_pane.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "zib/records/dos.h"
#include "zib/window/line_editor.h"
#include "zib/window/options_pane.h"

namespace zib::window::book_pane {

namespace {

namespace book = records::book;
namespace dos = records::dos;

constexpr std::uint16_t kLabelCells = kFieldColumn - kLabelColumn;
constexpr std::uint16_t kMessageCells = 14;
constexpr std::uint16_t kPromptCells = kSearchColumn - kSearchPromptColumn;

// Every move first takes the book's size anew: the book may have been replaced since the window
// opened (zib book import on the host), and no move may go past its end.
Redraw next_record_key(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  take_book_size(cpu, s);
  next_record(s);
  return Redraw::book;
}

Redraw previous_record_key(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  take_book_size(cpu, s);
  previous_record(s);
  return Redraw::book;
}

Redraw first_record_key(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  first_record(s);
  return Redraw::book;
}

Redraw last_record_key(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  take_book_size(cpu, s);
  last_record(s);
  return Redraw::book;
}

// A book that cannot grow (the disk full or write-protected, a write error) gets nothing: the
// record shown and the bar stay, and "Not added" says so, so that no one types the new record's
// fields into the record still on the screen.
Redraw append_key(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  if (append_blank_record(cpu, s)) return Redraw::book;
  show_passing_message(cpu, s, s.text_not_added);
  return Redraw::bar;
}

// The bar wraps between the first and the last field as the options pane's does.
constexpr std::array<KeyEntry, 10> kBookKeys{{
    {key::kUp, options_pane::bar_up},
    {key::kDown, options_pane::bar_down},
    {key::kPgDn, next_record_key},
    {key::kPgUp, previous_record_key},
    {key::kTab, cycle_focus},
    {key::kHome, first_record_key},
    {key::kEnd, last_record_key},
    {key::kF4, edit_book_field},
    {key::kIns, append_key},
    {key::kF7, search_book},
}};

}  // namespace

bool show_field(pc::Cpu& cpu, core::ResidentState& s, std::uint16_t handle, std::size_t n, std::uint16_t at) {
  auto field = s.work_buffer().first(std::min(n, core::ResidentState::kBufferSize));
  if (dos::read(cpu, s, handle, field) != n) return false;
  // The bytes are shown by count: no "$" is stored behind them, since behind a full 50-byte field
  // lies number_buffer.
  put_text(cpu, s, field, at, s.settings.colour_text, static_cast<std::uint16_t>(field.size()));
  return true;
}

void blank_field_buffer(std::span<std::uint8_t, core::ResidentState::kBufferSize> buffer) {
  std::fill(buffer.begin(), buffer.end(), ' ');
}

bool match_text(core::ResidentState& s, std::size_t n) {
  std::size_t len = std::min<std::size_t>(s.search_len, s.search_text.size());
  auto read = s.work_buffer().first(std::min(n, core::ResidentState::kBufferSize));
  if (len == 0 || len > read.size()) return false;
  auto text = std::span(s.search_text).first(len);
  for (std::size_t d = 0; d + len <= read.size(); ++d)
    if (std::equal(text.begin(), text.end(), read.begin() + static_cast<std::ptrdiff_t>(d),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
      return true;
  return false;
}

bool ask_search_text(pc::Cpu& cpu, core::ResidentState& s) {
  put_text(cpu, s, s.text_search, screen::char_at(kSearchRow, kSearchPromptColumn), s.settings.colour_text,
           kPromptCells);
  auto typed = s.work_buffer().first<std::tuple_size_v<decltype(core::ResidentState::search_text)>>();
  auto len = run_line_editor(cpu, s, LineEditor(typed), screen::char_at(kSearchRow, kSearchColumn),
                             s.settings.colour_text);
  if (!len) return false;
  std::copy(typed.begin(), typed.end(), s.search_text.begin());
  s.search_len = static_cast<std::uint8_t>(*len);
  return true;
}

void show_not_found(pc::Cpu& cpu, core::ResidentState& s) {
  put_text(cpu, s, s.text_not_found, screen::char_at(kSearchRow, kSearchColumn), s.settings.colour_text,
           kMessageCells);
}

bool record_is_whole(const core::ResidentState& s, std::uint32_t pos) {
  return pos >= book::kFirstRecordPos && (pos - book::kFirstRecordPos) % book::kRecordLength == 0 &&
         pos <= s.last_record_pos;
}

void set_up(pc::Cpu& cpu, core::ResidentState& s) {
  auto handle = records::open_book(cpu, s);
  if (!handle) {
    put_text(cpu, s, s.text_file_not_found, screen::char_at(kMissingRow, kMissingColumn),
             s.settings.colour_menu, kMessageCells);
    return;
  }
  s.notebook_handle = *handle;
  s.last_record_pos = book::last_record_position(dos::seek(cpu, *handle, dos::Whence::kEnd, 0).value_or(0));
  // A record_pos from an earlier opening may lie beyond a book since cut short or replaced; a
  // field written there would leave the file no longer a dBASE table.
  if (!record_is_whole(s, s.record_pos)) s.record_pos = book::kFirstRecordPos;
  for (std::size_t i = 0; i < kShownFields.size(); ++i)
    put_text(cpu, s, s.*kShownFields[i].label, screen::char_at(kFirstRow + static_cast<int>(i), kLabelColumn),
             s.settings.colour_menu, kLabelCells);
}

void take_book_size(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0) return;
  auto size = dos::seek(cpu, s.notebook_handle, dos::Whence::kEnd, 0);
  if (!size) return;
  s.last_record_pos = book::last_record_position(*size);
  // A book that got shorter keeps its last record on the screen rather than one it no longer holds.
  if (s.record_pos > s.last_record_pos) s.record_pos = std::max(s.last_record_pos, book::kFirstRecordPos);
}

void take_caller_record(core::ResidentState& s) {
  if (s.caller_record_pos == 0) return;
  s.record_pos = s.caller_record_pos;
  s.caller_record_pos = 0;
}

void draw_record(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0) return;
  // A caller's record found in the cut-short end of a book is not one the pane shows.
  if (!record_is_whole(s, s.record_pos)) s.record_pos = book::kFirstRecordPos;
  s.drawn_record_pos = s.record_pos;
  dos::seek(cpu, s.notebook_handle, dos::Whence::kStart, s.record_pos);
  for (std::size_t i = 0; i < kShownFields.size(); ++i)
    show_field(cpu, s, s.notebook_handle, kShownFields[i].field.length,
               screen::char_at(kFirstRow + static_cast<int>(i), kFieldColumn));
}

void redraw(pc::Cpu& cpu, core::ResidentState& s) {
  take_caller_record(s);
  draw_record(cpu, s);
}

// A book without one whole record keeps record 0 as the record shown, so no movement ever reaches
// the header.
void next_record(core::ResidentState& s) {
  std::uint32_t last = std::max(s.last_record_pos, book::kFirstRecordPos);
  s.record_pos = s.record_pos >= last || last - s.record_pos < book::kRecordLength
                     ? last
                     : s.record_pos + book::kRecordLength;
}

void previous_record(core::ResidentState& s) {
  s.record_pos =
      s.record_pos <= book::kFirstRecordPos ? book::kFirstRecordPos : s.record_pos - book::kRecordLength;
}

void first_record(core::ResidentState& s) {
  s.record_pos = book::kFirstRecordPos;
}

void last_record(core::ResidentState& s) {
  s.record_pos = std::max(s.last_record_pos, book::kFirstRecordPos);
}

Redraw edit_book_field(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  std::size_t row = (s.cursor_pos - core::pane_bar(FocusPane::book).first) / screen::kRowBytes;
  if (s.notebook_handle == 0 || row >= kShownFields.size()) return Redraw::bar;
  blank_field_buffer(s.work_buffer());
  LineEditor editor(s.work_buffer().first(kShownFields[row].field.length));
  // The bar's position is its first cell's attribute byte; the field starts at its character.
  if (run_line_editor(cpu, s, editor, static_cast<std::uint16_t>(s.cursor_pos - 1), s.settings.colour_text)) {
    take_book_size(cpu, s);  // the book may have been replaced while the field was typed
    write_book_field(cpu, s, row);
  }
  return Redraw::book;
}

Redraw search_book(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  if (s.notebook_handle == 0 || !ask_search_text(cpu, s)) return Redraw::bar;
  if (find_in_book(cpu, s)) return Redraw::book;
  show_not_found(cpu, s);
  return Redraw::bar;
}

bool write_book_field(pc::Cpu& cpu, core::ResidentState& s, std::size_t row) {
  if (s.notebook_handle == 0 || row >= kShownFields.size() || !record_is_whole(s, s.drawn_record_pos))
    return false;
  const book::Field& f = kShownFields[row].field;
  dos::write_at(cpu, s, s.notebook_handle, s.drawn_record_pos + f.offset, s.work_buffer().first(f.length));
  return true;
}

bool append_blank_record(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0) return false;
  auto blanks = s.work_buffer().first<8>();
  std::fill(blanks.begin(), blanks.end(), ' ');
  return records::append_book_record(cpu, s, s.notebook_handle, blanks.first<7>());
}

bool find_in_book(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0) return false;
  s.search_in_log = 0;
  s.search_pos = book::kFirstRecordPos - book::kRecordLength;
  dos::seek(cpu, s.notebook_handle, dos::Whence::kStart, book::kFirstRecordPos - 1);
  for (;;) {
    s.search_pos += book::kRecordLength;
    // Whole records only: a match in a record cut short would name a record the pane cannot show.
    if (s.search_pos > s.last_record_pos) return false;
    for (const SearchPiece& piece : kSearchPieces) {
      if (dos::read(cpu, s, s.notebook_handle, s.work_buffer().first(piece.length)) != piece.length)
        return false;
      if (piece.searched && match_text(s, piece.length)) {
        s.record_pos = s.search_pos;
        return true;
      }
    }
  }
}

std::span<const KeyEntry> book_keys() {
  return kBookKeys;
}

}  // namespace zib::window::book_pane
