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
void blank(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t at, std::size_t cells) {
  fill_cells(cpu, state, at, ' ', state.settings.colour_border, static_cast<std::uint16_t>(cells));
}

void show_missing(pc::Cpu& cpu, const core::ResidentState& state) {
  put_text(cpu, state, state.text_file_not_found, screen::char_at(kMissingRow, kMissingColumn),
           state.settings.colour_menu, kMessageCells);
}

std::uint32_t entry_of(const core::ResidentState& state, std::uint16_t bar) {
  return log_row_offset(state, bar) - records::log_file::kNumberOffset;
}

// --- Keys. The bar moves by rows; at the top or bottom row the view moves instead.

Redraw up_key(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  if (state.cursor_pos <= state.bar_first) {
    scroll_back(state, kEntry);
    return Redraw::log;
  }
  state.cursor_pos = static_cast<std::uint16_t>(state.cursor_pos - screen::kRowBytes);
  return Redraw::bar;
}

Redraw down_key(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  if (state.cursor_pos >= state.bar_last) {
    scroll_on(state, kEntry);
    return Redraw::log;
  }
  state.cursor_pos = static_cast<std::uint16_t>(state.cursor_pos + screen::kRowBytes);
  return Redraw::bar;
}

Redraw home_key(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  if (state.cursor_pos == state.bar_first) {
    state.log_view_pos = 0;
    return Redraw::log;
  }
  state.cursor_pos = state.bar_first;
  return Redraw::bar;
}

Redraw end_key(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  if (state.cursor_pos == state.bar_last) {
    state.log_view_pos = state.log_view_last;
    return Redraw::log;
  }
  state.cursor_pos = state.bar_last;
  return Redraw::bar;
}

Redraw page_up_key(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  scroll_back(state, kPageBytes);
  return Redraw::log;
}

Redraw page_down_key(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  scroll_on(state, kPageBytes);
  return Redraw::log;
}

Redraw no_action(pc::Cpu&, core::ResidentState&, const KeyEntry&) {
  return Redraw::bar;
}

Redraw enter_key(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  return show_logged_caller(cpu, state) ? Redraw::book : Redraw::bar;
}

Redraw ins_key(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  return write_logged_number(cpu, state) ? Redraw::book : Redraw::bar;
}

// F3: the entry's number into the dial field and dialled. Only a number of seven digits can be
// called back: the dialer passes over what is not a digit, so a number with a digit that was not
// received ("?"), "Unknown " or the "not kept" count would dial a wrong number or none. Those get
// "Cannot dial" and nothing is dialled.
Redraw dial_key(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  if (!entry_is_whole(cpu, state, state.cursor_pos)) return Redraw::bar;
  auto number = state.work_buffer().first<records::log_file::kNumberLength>();
  dos::seek(cpu, state.log_handle, dos::Whence::kStart, log_row_offset(state, state.cursor_pos));
  if (dos::read(cpu, state, state.log_handle, number) != number.size()) return Redraw::bar;
  if (!std::ranges::all_of(number, [](std::uint8_t c) { return c >= '0' && c <= '9'; })) {
    show_passing_message(cpu, state, state.text_cannot_dial);
    return Redraw::bar;
  }
  std::fill(state.dial_string.begin(), state.dial_string.end(), ' ');
  put_text(cpu, state, number, kDialField, state.settings.colour_text,
           static_cast<std::uint16_t>(number.size()));
  std::copy(number.begin(), number.end(), state.dial_string.begin());
  dialer::start_dial(cpu, state);
  return Redraw::bar;
}

// F4: the name text of the entry under the bar typed afresh; Enter writes all 40 bytes, the
// characters not typed as spaces. The log is positioned only after the typing, just before the
// write.
Redraw edit_name_key(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  if (!entry_is_whole(cpu, state, state.cursor_pos)) return Redraw::bar;
  blank_field_buffer(state.work_buffer());
  LineEditor editor(state.work_buffer().first<records::log_file::kNameLength>());
  std::uint16_t field = screen::char_at(screen::row_of(state.cursor_pos), kNameColumn);
  if (run_line_editor(cpu, state, editor, field, state.settings.colour_text))
    write_log_name(cpu, state, state.cursor_pos);
  return Redraw::log;
}

// F7 and Shift+F7. With Shift (the key's own code, or a Shift key still down) and a text from
// before, the search goes on after the entry where it last stopped; otherwise a new text is asked
// for and the search starts at the first entry.
Redraw search_log(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry& entry) {
  bool shift =
      entry.code == key::kShiftF7 ||
      (cpu.memory().read8(core::bios_data::kSegment, core::bios_data::kKeyboardFlags) & kShiftKeys) != 0;
  std::uint32_t start = 0;
  if (state.search_len != 0 && shift) {
    start = continued_search_start(state);
  } else if (!ask_search_text(cpu, state)) {
    return Redraw::bar;
  }
  if (find_in_log(cpu, state, start)) return Redraw::log;
  show_not_found(cpu, state);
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

void set_up(pc::Cpu& cpu, core::ResidentState& state) {
  state.log_appended = 0;  // the size taken below counts every entry written so far
  auto handle = records::open_log(cpu, state);
  if (!handle) {
    show_missing(cpu, state);
    return;
  }
  state.log_handle = *handle;
  std::uint32_t size = dos::seek(cpu, *handle, dos::Whence::kEnd, 0).value_or(0);
  if (size < kEntry) {
    // Cleared before the close: a tick in between must not find a closed handle in log_handle.
    state.log_handle = 0;
    dos::close(cpu, *handle);
    show_missing(cpu, state);
    return;
  }
  // Counted in rows rather than bytes, so that the last page starts on an entry boundary however
  // the log ends.
  std::uint32_t rows = rows_of(size);
  state.log_last_bar = last_bar_for(std::min<std::uint32_t>(rows, kRows));
  state.log_view_last = rows > kRows ? (rows - kRows) * kEntry : 0;
  state.log_view_pos = state.log_view_last;
  if (state.focus_pane == FocusPane::log) {
    state.bar_last = state.log_last_bar;
    state.cursor_pos = state.log_last_bar;
  }
}

void take_new_entries(pc::Cpu& cpu, core::ResidentState& state) {
  if (state.log_handle == 0) {
    // No whole entry was there when the window opened: the pane comes now, with the first.
    set_up(cpu, state);
    return;
  }
  state.log_appended = 0;  // cleared before the size is taken: an entry written after it raises it again
  std::uint32_t rows = rows_of(dos::seek(cpu, state.log_handle, dos::Whence::kEnd, 0).value_or(0));
  std::uint32_t last = rows > kRows ? (rows - kRows) * kEntry : 0;
  if (state.log_view_pos >= state.log_view_last && last > state.log_view_pos) {
    // The view showed the end of the log: it follows the new entries onto its last page. With the
    // keyboard on the pane the bar stays on the entry it was on, so the view moves no further than
    // keeps that entry on the page, and a key about to be pressed acts on the entry chosen.
    std::uint32_t shift = last - state.log_view_pos;
    if (state.focus_pane == FocusPane::log) {
      std::uint32_t bar_row =
          state.cursor_pos > kFirstBar ? (state.cursor_pos - kFirstBar) / screen::kRowBytes : 0;
      shift = std::min(shift, bar_row * kEntry);
      state.cursor_pos = static_cast<std::uint16_t>(state.cursor_pos - shift / kEntry * screen::kRowBytes);
    }
    state.log_view_pos += shift;
  }
  state.log_view_last = last;
}

void redraw(pc::Cpu& cpu, core::ResidentState& state) {
  if (state.log_handle == 0) return;
  dos::seek(cpu, state.log_handle, dos::Whence::kStart, state.log_view_pos);
  std::uint32_t drawn = 0;
  for (int k = 0; k < kRows; ++k) {
    int row = kFirstRow + k;
    std::uint16_t head = screen::char_at(row, kHeadColumn);
    std::uint16_t tail = screen::char_at(row, kTailColumn);
    if (drawn == static_cast<std::uint32_t>(k) &&
        show_field(cpu, state, state.log_handle, kHeadLength, head)) {
      ++drawn;
      if (!show_field(cpu, state, state.log_handle, kTailLength, tail)) blank(cpu, state, tail, kTailLength);
    } else {
      blank(cpu, state, head, records::log_file::kEntrySize);
    }
  }
  if (drawn > 0) state.log_last_bar = last_bar_for(drawn);
  if (state.focus_pane == FocusPane::log) {
    state.bar_last = state.log_last_bar;
    state.cursor_pos = std::min(state.cursor_pos, state.bar_last);
  }
}

std::uint32_t log_row_offset(const core::ResidentState& state, std::uint16_t bar) {
  std::uint32_t row = bar >= kFirstBar ? (bar - kFirstBar) / screen::kRowBytes : 0;
  return state.log_view_pos + kEntry * row + records::log_file::kNumberOffset;
}

bool entry_is_whole(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t bar) {
  if (state.log_handle == 0) return false;
  auto size = dos::seek(cpu, state.log_handle, dos::Whence::kEnd, 0);
  std::uint32_t entry = entry_of(state, bar);
  return size && *size >= entry && *size - entry >= kEntry;
}

void scroll_back(core::ResidentState& state, std::uint32_t bytes) {
  state.log_view_pos = state.log_view_pos >= bytes ? state.log_view_pos - bytes : 0;
}

void scroll_on(core::ResidentState& state, std::uint32_t bytes) {
  std::uint32_t limit = std::max(state.log_view_last, state.log_view_pos);
  state.log_view_pos = limit - state.log_view_pos < bytes ? limit : state.log_view_pos + bytes;
}

bool write_log_name(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t bar) {
  if (!entry_is_whole(cpu, state, bar)) return false;
  dos::write_at(cpu, state, state.log_handle, entry_of(state, bar) + records::log_file::kNameOffset,
                state.work_buffer().first<records::log_file::kNameLength>());
  return true;
}

bool show_logged_caller(pc::Cpu& cpu, core::ResidentState& state) {
  if (state.notebook_handle == 0 || !entry_is_whole(cpu, state, state.cursor_pos)) return false;
  records::take_book_size(cpu, state);
  auto r = records::lookup_logged_number(cpu, state, log_row_offset(state, state.cursor_pos));
  if (!r) return false;
  if (!r->found || !records::record_is_whole(state, r->pos))
    state.record_pos = records::book::kFirstRecordPos;
  return true;
}

bool write_logged_number(pc::Cpu& cpu, core::ResidentState& state) {
  if (state.notebook_handle == 0 || !entry_is_whole(cpu, state, state.cursor_pos)) return false;
  records::take_book_size(cpu, state);
  std::uint32_t shown = state.record_pos;
  auto r = records::lookup_logged_number(cpu, state, log_row_offset(state, state.cursor_pos));
  // A number that could not be read whole is not written into the book as what was left in the
  // buffer: "Not added".
  if (!r) {
    show_passing_message(cpu, state, state.text_not_added);
    return false;
  }
  if (r->found && records::record_is_whole(state, r->pos)) return true;
  // Found only in a record cut short at the end of the book: the append below puts a whole
  // record in its place.
  state.record_pos = shown;
  if (state.work_buffer()[0] == static_cast<std::uint8_t>(state.failure_text[0])) return false;
  if (records::append_book_record(cpu, state, state.notebook_handle,
                                  state.work_buffer().first<records::log_file::kNumberLength>()))
    return true;
  show_passing_message(cpu, state, state.text_not_added);  // the book could not grow
  return false;
}

bool find_in_log(pc::Cpu& cpu, core::ResidentState& state, std::uint32_t start) {
  if (state.log_handle == 0) return false;
  state.search_in_log = 1;
  dos::seek(cpu, state.log_handle, dos::Whence::kStart, start);
  for (std::uint32_t at = start;; at += kEntry) {
    state.search_pos = at;
    bool hit = false;
    for (std::size_t piece : {kHeadLength, kTailLength}) {
      if (dos::read(cpu, state, state.log_handle, state.work_buffer().first(piece)) != piece) return false;
      if ((hit = match_text(state, piece))) break;
    }
    if (hit) {
      state.log_view_pos = at;
      state.cursor_pos = kFirstBar;
      return true;
    }
  }
}

std::uint32_t continued_search_start(const core::ResidentState& state) {
  if (state.search_in_log && state.search_pos % kEntry == 0) return state.search_pos + kEntry;
  return 0;
}

}  // namespace zib::window::log_pane
