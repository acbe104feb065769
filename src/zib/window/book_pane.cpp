#include "zib/window/book_pane.h"

#include <algorithm>

#include "zib/records/dos_file.h"

namespace zib::window {

namespace {

namespace book = records::book;
namespace dos = records::dos;

void put_cell(pc::Cpu& cpu, const core::ResidentState& s, std::uint16_t at, std::uint8_t ch,
              std::uint8_t attr) {
  cpu.memory().write8(s.video_segment, at, ch);
  cpu.memory().write8(s.video_segment, static_cast<std::uint16_t>(at + 1), attr);
}

// A "$"-terminated text of the resident block, within its own storage.
void put_label(pc::Cpu& cpu, const core::ResidentState& s, std::span<const char> text, std::uint16_t at,
               std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size() && text[i] != '$'; ++i)
    put_cell(cpu, s, static_cast<std::uint16_t>(at + 2 * i), static_cast<std::uint8_t>(text[i]), attr);
}

}  // namespace

bool show_field(pc::Cpu& cpu, core::ResidentState& s, std::uint16_t handle, std::size_t n, std::uint16_t at) {
  auto field = s.work_buffer().first(std::min(n, core::ResidentState::kBufferSize));
  if (dos::read(cpu, s, handle, field) < n) return false;
  // The bytes are shown by count: no "$" is stored behind them, since behind a full 50-byte field
  // lies number_buffer.
  for (std::size_t i = 0; i < field.size() && field[i] != '$'; ++i)
    put_cell(cpu, s, static_cast<std::uint16_t>(at + 2 * i), field[i], s.settings.colour_text);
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

bool record_is_whole(const core::ResidentState& s, std::uint32_t pos) {
  return pos >= book::kFirstRecordPos && (pos - book::kFirstRecordPos) % book::kRecordLength == 0 &&
         pos <= s.last_record_pos;
}

void set_up_book_pane(pc::Cpu& cpu, core::ResidentState& s) {
  auto handle = records::open_book(cpu, s);
  if (!handle) {
    put_label(cpu, s, s.text_file_not_found,
              book_pane::char_at(book_pane::kMissingRow, book_pane::kMissingColumn), s.settings.colour_menu);
    return;
  }
  s.notebook_handle = *handle;
  s.last_record_pos = book::last_record_position(dos::seek(cpu, *handle, dos::Whence::kEnd, 0).value_or(0));
  // A record_pos from an earlier opening may lie beyond a book since cut short or replaced; a
  // field written there would leave the file no longer a dBASE table.
  if (!record_is_whole(s, s.record_pos)) s.record_pos = book::kFirstRecordPos;
  for (std::size_t i = 0; i < book_pane::kShownFields.size(); ++i)
    put_label(cpu, s, s.*book_pane::kShownFields[i].label,
              book_pane::char_at(book_pane::kFirstRow + static_cast<int>(i), book_pane::kLabelColumn),
              s.settings.colour_menu);
}

void draw_record(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0) return;
  // A caller's record found in the cut-short end of a book is not one the pane shows.
  if (!record_is_whole(s, s.record_pos)) s.record_pos = book::kFirstRecordPos;
  s.drawn_record_pos = s.record_pos;
  dos::seek(cpu, s.notebook_handle, dos::Whence::kStart, s.record_pos);
  for (std::size_t i = 0; i < book_pane::kShownFields.size(); ++i)
    show_field(cpu, s, s.notebook_handle, book_pane::kShownFields[i].field.length,
               book_pane::char_at(book_pane::kFirstRow + static_cast<int>(i), book_pane::kFieldColumn));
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

bool write_book_field(pc::Cpu& cpu, core::ResidentState& s, std::size_t row) {
  if (s.notebook_handle == 0 || row >= book_pane::kShownFields.size() ||
      !record_is_whole(s, s.drawn_record_pos))
    return false;
  const book::Field& f = book_pane::kShownFields[row].field;
  dos::seek(cpu, s.notebook_handle, dos::Whence::kStart, s.drawn_record_pos + f.offset);
  dos::write(cpu, s, s.notebook_handle, s.work_buffer().first(f.length));
  return true;
}

void append_blank_record(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0) return;
  auto blanks = s.work_buffer().first<8>();
  std::fill(blanks.begin(), blanks.end(), ' ');
  records::append_book_record(cpu, s, s.notebook_handle, blanks.first<7>());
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
    for (const book_pane::SearchPiece& piece : book_pane::kSearchPieces) {
      if (dos::read(cpu, s, s.notebook_handle, s.work_buffer().first(piece.length)) < piece.length)
        return false;
      if (piece.searched && match_text(s, piece.length)) {
        s.record_pos = s.search_pos;
        return true;
      }
    }
  }
}

}  // namespace zib::window
