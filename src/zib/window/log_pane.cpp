#include "zib/window/log_pane.h"

#include <algorithm>

#include "zib/records/book_lookup.h"
#include "zib/records/dos_file.h"
#include "zib/window/book_pane.h"

namespace zib::window {

namespace {

namespace dos = records::dos;
constexpr std::uint32_t kEntry = records::log_file::kEntrySize;

void put_cell(pc::Cpu& cpu, const core::ResidentState& s, std::uint16_t at, std::uint8_t ch,
              std::uint8_t attr) {
  cpu.memory().write8(s.video_segment, at, ch);
  cpu.memory().write8(s.video_segment, static_cast<std::uint16_t>(at + 1), attr);
}

// Cells with no entry are given back the window's background, as they were before any entry.
void blank(pc::Cpu& cpu, const core::ResidentState& s, std::uint16_t at, std::size_t cells) {
  for (std::size_t i = 0; i < cells; ++i)
    put_cell(cpu, s, static_cast<std::uint16_t>(at + 2 * i), ' ', s.settings.colour_border);
}

void show_missing(pc::Cpu& cpu, const core::ResidentState& s) {
  std::uint16_t at = log_pane::char_at(log_pane::kMissingRow, log_pane::kMissingColumn);
  for (std::size_t i = 0; i < s.text_file_not_found.size() && s.text_file_not_found[i] != '$'; ++i)
    put_cell(cpu, s, static_cast<std::uint16_t>(at + 2 * i),
             static_cast<std::uint8_t>(s.text_file_not_found[i]), s.settings.colour_menu);
}

std::uint32_t entry_of(const core::ResidentState& s, std::uint16_t bar) {
  return log_row_offset(s, bar) - records::log_file::kNumberOffset;
}

}  // namespace

void set_up_log_pane(pc::Cpu& cpu, core::ResidentState& s) {
  auto handle = records::open_log(cpu, s);
  if (!handle) {
    show_missing(cpu, s);
    return;
  }
  s.log_handle = *handle;
  std::uint32_t size = dos::seek(cpu, *handle, dos::Whence::kEnd, 0).value_or(0);
  if (size < kEntry) {
    // Cleared before the close: a tick in between must not find a closed handle in log_handle.
    s.log_handle = 0;
    dos::close(cpu, *handle);
    show_missing(cpu, s);
    return;
  }
  // Counted in rows rather than bytes, so that the last page starts on an entry boundary however
  // the log ends.
  std::uint32_t rows = log_pane::rows_of(size);
  s.log_last_bar = log_pane::last_bar_for(std::min<std::uint32_t>(rows, log_pane::kRows));
  s.log_view_last = rows > log_pane::kRows ? (rows - log_pane::kRows) * kEntry : 0;
  s.log_view_pos = s.log_view_last;
  if (s.focus_pane == 0) {
    s.bar_last = s.log_last_bar;
    s.cursor_pos = s.log_last_bar;
  }
}

void draw_log(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.log_handle == 0) return;
  dos::seek(cpu, s.log_handle, dos::Whence::kStart, s.log_view_pos);
  std::uint32_t drawn = 0;
  for (int k = 0; k < log_pane::kRows; ++k) {
    int row = log_pane::kFirstRow + k;
    std::uint16_t head = log_pane::char_at(row, log_pane::kHeadColumn);
    std::uint16_t tail = log_pane::char_at(row, log_pane::kTailColumn);
    if (drawn == static_cast<std::uint32_t>(k) &&
        show_field(cpu, s, s.log_handle, log_pane::kHeadLength, head)) {
      ++drawn;
      if (!show_field(cpu, s, s.log_handle, log_pane::kTailLength, tail))
        blank(cpu, s, tail, log_pane::kTailLength);
    } else {
      blank(cpu, s, head, records::log_file::kEntrySize);
    }
  }
  if (drawn > 0) s.log_last_bar = log_pane::last_bar_for(drawn);
  if (s.focus_pane == 0) {
    s.bar_last = s.log_last_bar;
    s.cursor_pos = std::min(s.cursor_pos, s.bar_last);
  }
}

std::uint32_t log_row_offset(const core::ResidentState& s, std::uint16_t bar) {
  std::uint32_t row = bar >= log_pane::kFirstBar ? (bar - log_pane::kFirstBar) / log_pane::kRowBytes : 0;
  return s.log_view_pos + kEntry * row + records::log_file::kNumberOffset;
}

bool entry_is_whole(pc::Cpu& cpu, core::ResidentState& s, std::uint16_t bar) {
  if (s.log_handle == 0) return false;
  auto size = dos::seek(cpu, s.log_handle, dos::Whence::kEnd, 0);
  std::uint32_t entry = entry_of(s, bar);
  return size && *size >= entry && *size - entry >= kEntry;
}

void scroll_back(core::ResidentState& s, std::uint32_t bytes) {
  s.log_view_pos = s.log_view_pos >= bytes ? s.log_view_pos - bytes : 0;
}

void scroll_on(core::ResidentState& s, std::uint32_t bytes) {
  std::uint32_t limit = std::max(s.log_view_last, s.log_view_pos);
  s.log_view_pos = limit - s.log_view_pos < bytes ? limit : s.log_view_pos + bytes;
}

bool write_log_name(pc::Cpu& cpu, core::ResidentState& s, std::uint16_t bar) {
  if (!entry_is_whole(cpu, s, bar)) return false;
  dos::seek(cpu, s.log_handle, dos::Whence::kStart, entry_of(s, bar) + records::log_file::kNameOffset);
  dos::write(cpu, s, s.log_handle, s.work_buffer().first<records::log_file::kNameLength>());
  return true;
}

bool show_logged_caller(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0 || !entry_is_whole(cpu, s, s.cursor_pos)) return false;
  auto r = records::lookup_logged_number(cpu, s, log_row_offset(s, s.cursor_pos));
  if (!r.found || !record_is_whole(s, r.pos)) s.record_pos = records::book::kFirstRecordPos;
  return true;
}

bool write_logged_number(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0 || !entry_is_whole(cpu, s, s.cursor_pos)) return false;
  std::uint32_t shown = s.record_pos;
  auto r = records::lookup_logged_number(cpu, s, log_row_offset(s, s.cursor_pos));
  if (r.found && record_is_whole(s, r.pos)) return true;
  // Found only in a record cut short at the end of the book: the append below puts a whole
  // record in its place.
  s.record_pos = shown;
  if (s.work_buffer()[0] == static_cast<std::uint8_t>(s.failure_text[0])) return false;
  records::append_book_record(cpu, s, s.notebook_handle,
                              s.work_buffer().first<records::log_file::kNumberLength>());
  return true;
}

bool find_in_log(pc::Cpu& cpu, core::ResidentState& s, std::uint32_t start) {
  if (s.log_handle == 0) return false;
  s.search_in_log = 1;
  dos::seek(cpu, s.log_handle, dos::Whence::kStart, start);
  for (std::uint32_t at = start;; at += kEntry) {
    s.search_pos = at;
    bool hit = false;
    for (std::size_t piece : {log_pane::kHeadLength, log_pane::kTailLength}) {
      if (dos::read(cpu, s, s.log_handle, s.work_buffer().first(piece)) < piece) return false;
      if ((hit = match_text(s, piece))) break;
    }
    if (hit) {
      s.log_view_pos = at;
      s.cursor_pos = log_pane::kFirstBar;
      return true;
    }
  }
}

std::uint32_t continued_search_start(const core::ResidentState& s) {
  if (s.search_in_log && s.search_pos % kEntry == 0) return s.search_pos + kEntry;
  return 0;
}

}  // namespace zib::window
