#include "zib/window/log_pane.h"

#include <algorithm>
#include <array>

#include "zib/dialer/pulse_dialer.h"
#include "zib/records/book_lookup.h"
#include "zib/records/dos.h"
#include "zib/window/line_editor.h"

namespace zib::window::log_pane {

namespace {

namespace dos = records::dos;
constexpr std::uint32_t kEntry = records::log_file::kEntrySize;
constexpr std::uint16_t kMessageCells = 14;
constexpr std::uint8_t kShiftKeys = core::bios_data::kRightShiftDown | core::bios_data::kLeftShiftDown;
// The dial pane's field, where F3 shows the number it dials: the dial bar covers it and one cell.
constexpr std::uint16_t kDialField = core::pane_bar(FocusPane::dial).first - 1;

// Cells with no entry are given back the window's background, as they were before any entry.
void blank(pc::Cpu& cpu, const core::ResidentState& s, std::uint16_t at, std::size_t cells) {
  fill_cells(cpu, s, at, ' ', s.settings.colour_border, static_cast<std::uint16_t>(cells));
}

void show_missing(pc::Cpu& cpu, const core::ResidentState& s) {
  put_text(cpu, s, s.text_file_not_found, screen::char_at(kMissingRow, kMissingColumn),
           s.settings.colour_menu, kMessageCells);
}

std::uint32_t entry_of(const core::ResidentState& s, std::uint16_t bar) {
  return log_row_offset(s, bar) - records::log_file::kNumberOffset;
}

// --- Keys. The bar moves by rows; at the top or bottom row the view moves instead.

Redraw up_key(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  if (s.cursor_pos <= s.bar_first) {
    scroll_back(s, kEntry);
    return Redraw::log;
  }
  s.cursor_pos = static_cast<std::uint16_t>(s.cursor_pos - screen::kRowBytes);
  return Redraw::bar;
}

Redraw down_key(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  if (s.cursor_pos >= s.bar_last) {
    scroll_on(s, kEntry);
    return Redraw::log;
  }
  s.cursor_pos = static_cast<std::uint16_t>(s.cursor_pos + screen::kRowBytes);
  return Redraw::bar;
}

Redraw home_key(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  if (s.cursor_pos == s.bar_first) {
    s.log_view_pos = 0;
    return Redraw::log;
  }
  s.cursor_pos = s.bar_first;
  return Redraw::bar;
}

Redraw end_key(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  if (s.cursor_pos == s.bar_last) {
    s.log_view_pos = s.log_view_last;
    return Redraw::log;
  }
  s.cursor_pos = s.bar_last;
  return Redraw::bar;
}

Redraw page_up_key(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  scroll_back(s, kPageBytes);
  return Redraw::log;
}

Redraw page_down_key(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  scroll_on(s, kPageBytes);
  return Redraw::log;
}

Redraw no_action(pc::Cpu&, core::ResidentState&, const KeyEntry&) {
  return Redraw::bar;
}

Redraw enter_key(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  return show_logged_caller(cpu, s) ? Redraw::book : Redraw::bar;
}

Redraw ins_key(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  return write_logged_number(cpu, s) ? Redraw::book : Redraw::bar;
}

// F3: the entry's number into the dial field and dialled. Only a number of seven digits can be
// called back: the dialer passes over what is not a digit, so a number with a digit that was not
// received ("?"), "Unknown " or the "not kept" count would dial a wrong number or none. Those get
// "Cannot dial" and nothing is dialled.
Redraw dial_key(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  if (!entry_is_whole(cpu, s, s.cursor_pos)) return Redraw::bar;
  auto number = s.work_buffer().first<records::log_file::kNumberLength>();
  dos::seek(cpu, s.log_handle, dos::Whence::kStart, log_row_offset(s, s.cursor_pos));
  if (dos::read(cpu, s, s.log_handle, number) != number.size()) return Redraw::bar;
  if (!std::ranges::all_of(number, [](std::uint8_t c) { return c >= '0' && c <= '9'; })) {
    show_passing_message(cpu, s, s.text_cannot_dial);
    return Redraw::bar;
  }
  std::fill(s.dial_string.begin(), s.dial_string.end(), ' ');
  put_text(cpu, s, number, kDialField, s.settings.colour_text, static_cast<std::uint16_t>(number.size()));
  std::copy(number.begin(), number.end(), s.dial_string.begin());
  dialer::start_dial(cpu, s);
  return Redraw::bar;
}

// F4: the name text of the entry under the bar typed afresh; Enter writes all 40 bytes, the
// characters not typed as spaces. The log is positioned only after the typing, just before the
// write.
Redraw edit_name_key(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry&) {
  if (!entry_is_whole(cpu, s, s.cursor_pos)) return Redraw::bar;
  blank_field_buffer(s.work_buffer());
  LineEditor editor(s.work_buffer().first<records::log_file::kNameLength>());
  std::uint16_t field = screen::char_at(screen::row_of(s.cursor_pos), kNameColumn);
  if (run_line_editor(cpu, s, editor, field, s.settings.colour_text)) write_log_name(cpu, s, s.cursor_pos);
  return Redraw::log;
}

// F7 and Shift+F7. With Shift (the key's own code, or a Shift key still down) and a text from
// before, the search goes on after the entry where it last stopped; otherwise a new text is asked
// for and the search starts at the first entry.
Redraw search_log(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry& entry) {
  bool shift =
      entry.code == key::kShiftF7 ||
      (cpu.memory().read8(core::bios_data::kSegment, core::bios_data::kKeyboardFlags) & kShiftKeys) != 0;
  std::uint32_t start = 0;
  if (s.search_len != 0 && shift) {
    start = continued_search_start(s);
  } else if (!ask_search_text(cpu, s)) {
    return Redraw::bar;
  }
  if (find_in_log(cpu, s, start)) return Redraw::log;
  show_not_found(cpu, s);
  return Redraw::bar;
}

constexpr std::array<KeyEntry, 14> kLogKeys{{
    {key::kUp, up_key},
    {key::kDown, down_key},
    {key::kRight, no_action},
    {key::kLeft, no_action},
    {key::kEnd, end_key},
    {key::kHome, home_key},
    {key::kPgDn, page_down_key},
    {key::kPgUp, page_up_key},
    {key::kF4, edit_name_key},
    {key::kEnter, enter_key},
    {key::kF3, dial_key},
    {key::kIns, ins_key},
    {key::kF7, search_log},
    {key::kShiftF7, search_log},
}};

}  // namespace

constexpr Pane kPane{.keys = kLogKeys,
                     .help = text_of<&core::ResidentState::text_log_help>,
                     .help_end = nullptr,
                     .bar = core::pane_bar(FocusPane::log),
                     .last_bar = &core::ResidentState::log_last_bar,
                     .file = &core::ResidentState::log_handle};

void set_up(pc::Cpu& cpu, core::ResidentState& s) {
  s.log_appended = 0;  // the size taken below counts every entry written so far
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
  std::uint32_t rows = rows_of(size);
  s.log_last_bar = last_bar_for(std::min<std::uint32_t>(rows, kRows));
  s.log_view_last = rows > kRows ? (rows - kRows) * kEntry : 0;
  s.log_view_pos = s.log_view_last;
  if (s.focus_pane == FocusPane::log) {
    s.bar_last = s.log_last_bar;
    s.cursor_pos = s.log_last_bar;
  }
}

void take_new_entries(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.log_handle == 0) {
    // No whole entry was there when the window opened: the pane comes now, with the first.
    set_up(cpu, s);
    return;
  }
  s.log_appended = 0;  // cleared before the size is taken: an entry written after it raises it again
  std::uint32_t rows = rows_of(dos::seek(cpu, s.log_handle, dos::Whence::kEnd, 0).value_or(0));
  std::uint32_t last = rows > kRows ? (rows - kRows) * kEntry : 0;
  if (s.log_view_pos >= s.log_view_last && last > s.log_view_pos) {
    // The view showed the end of the log: it follows the new entries onto its last page. With the
    // keyboard on the pane the bar stays on the entry it was on, so the view moves no further than
    // keeps that entry on the page, and a key about to be pressed acts on the entry chosen.
    std::uint32_t shift = last - s.log_view_pos;
    if (s.focus_pane == FocusPane::log) {
      std::uint32_t bar_row = s.cursor_pos > kFirstBar ? (s.cursor_pos - kFirstBar) / screen::kRowBytes : 0;
      shift = std::min(shift, bar_row * kEntry);
      s.cursor_pos = static_cast<std::uint16_t>(s.cursor_pos - shift / kEntry * screen::kRowBytes);
    }
    s.log_view_pos += shift;
  }
  s.log_view_last = last;
}

void redraw(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.log_handle == 0) return;
  dos::seek(cpu, s.log_handle, dos::Whence::kStart, s.log_view_pos);
  std::uint32_t drawn = 0;
  for (int k = 0; k < kRows; ++k) {
    int row = kFirstRow + k;
    std::uint16_t head = screen::char_at(row, kHeadColumn);
    std::uint16_t tail = screen::char_at(row, kTailColumn);
    if (drawn == static_cast<std::uint32_t>(k) && show_field(cpu, s, s.log_handle, kHeadLength, head)) {
      ++drawn;
      if (!show_field(cpu, s, s.log_handle, kTailLength, tail)) blank(cpu, s, tail, kTailLength);
    } else {
      blank(cpu, s, head, records::log_file::kEntrySize);
    }
  }
  if (drawn > 0) s.log_last_bar = last_bar_for(drawn);
  if (s.focus_pane == FocusPane::log) {
    s.bar_last = s.log_last_bar;
    s.cursor_pos = std::min(s.cursor_pos, s.bar_last);
  }
}

std::uint32_t log_row_offset(const core::ResidentState& s, std::uint16_t bar) {
  std::uint32_t row = bar >= kFirstBar ? (bar - kFirstBar) / screen::kRowBytes : 0;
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
  dos::write_at(cpu, s, s.log_handle, entry_of(s, bar) + records::log_file::kNameOffset,
                s.work_buffer().first<records::log_file::kNameLength>());
  return true;
}

bool show_logged_caller(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0 || !entry_is_whole(cpu, s, s.cursor_pos)) return false;
  records::take_book_size(cpu, s);
  auto r = records::lookup_logged_number(cpu, s, log_row_offset(s, s.cursor_pos));
  if (!r) return false;
  if (!r->found || !records::record_is_whole(s, r->pos)) s.record_pos = records::book::kFirstRecordPos;
  return true;
}

bool write_logged_number(pc::Cpu& cpu, core::ResidentState& s) {
  if (s.notebook_handle == 0 || !entry_is_whole(cpu, s, s.cursor_pos)) return false;
  records::take_book_size(cpu, s);
  std::uint32_t shown = s.record_pos;
  auto r = records::lookup_logged_number(cpu, s, log_row_offset(s, s.cursor_pos));
  // A number that could not be read whole is not written into the book as what was left in the
  // buffer: "Not added".
  if (!r) {
    show_passing_message(cpu, s, s.text_not_added);
    return false;
  }
  if (r->found && records::record_is_whole(s, r->pos)) return true;
  // Found only in a record cut short at the end of the book: the append below puts a whole
  // record in its place.
  s.record_pos = shown;
  if (s.work_buffer()[0] == static_cast<std::uint8_t>(s.failure_text[0])) return false;
  if (records::append_book_record(cpu, s, s.notebook_handle,
                                  s.work_buffer().first<records::log_file::kNumberLength>()))
    return true;
  show_passing_message(cpu, s, s.text_not_added);  // the book could not grow
  return false;
}

bool find_in_log(pc::Cpu& cpu, core::ResidentState& s, std::uint32_t start) {
  if (s.log_handle == 0) return false;
  s.search_in_log = 1;
  dos::seek(cpu, s.log_handle, dos::Whence::kStart, start);
  for (std::uint32_t at = start;; at += kEntry) {
    s.search_pos = at;
    bool hit = false;
    for (std::size_t piece : {kHeadLength, kTailLength}) {
      if (dos::read(cpu, s, s.log_handle, s.work_buffer().first(piece)) != piece) return false;
      if ((hit = match_text(s, piece))) break;
    }
    if (hit) {
      s.log_view_pos = at;
      s.cursor_pos = kFirstBar;
      return true;
    }
  }
}

std::uint32_t continued_search_start(const core::ResidentState& s) {
  if (s.search_in_log && s.search_pos % kEntry == 0) return s.search_pos + kEntry;
  return 0;
}

}  // namespace zib::window::log_pane
