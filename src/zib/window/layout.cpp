#include "zib/window/layout.h"

#include <algorithm>
#include <optional>

#include "zib/core/interrupt_flag.h"
#include "zib/line/line_hold.h"
#include "zib/records/call_recorder.h"
#include "zib/window/bios.h"
#include "zib/window/book_pane.h"
#include "zib/window/dial_pane.h"
#include "zib/window/log_pane.h"
#include "zib/window/options_pane.h"

namespace zib::window {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kTextEnd = '$';

// The frame's characters (code page 437).
namespace box {
constexpr std::uint8_t kHorizontal = 0xC4;
constexpr std::uint8_t kVertical = 0xB3;
constexpr std::uint8_t kTopLeft = 0xDA;
constexpr std::uint8_t kTopRight = 0xBF;
constexpr std::uint8_t kBottomLeft = 0xC0;
constexpr std::uint8_t kBottomRight = 0xD9;
}  // namespace box

// Where the frame and the fixed texts go.
namespace at {
constexpr int kLastColumn = screen::kColumns - 1;
constexpr int kLastRow = screen::kRows - 1;
// The background: rows 1 to 23 and, as the count runs on, the first cell of row 24.
constexpr std::uint16_t kBackground = screen::char_at(1, 1);
constexpr std::uint16_t kBackgroundCells = 1840;
// Full-width lines from column 0, in the order they are drawn; column 79 gets its B3h or corner after.
constexpr std::array<int, 6> kLineRows{0, kLastRow, 7, 22, 20, 18};
constexpr std::uint16_t kLineCells = 79;
constexpr int kPaneDivider = 60;  // between the book and the options, rows 1 to 6
constexpr int kPaneDividerLastRow = 6;
constexpr std::uint16_t kVersion = screen::char_at(0, 66);
constexpr std::uint16_t kNumberLabel = screen::char_at(21, 2);
// A passing message stands where a search text or "Could not find" does.
constexpr std::uint16_t kMessage = screen::char_at(book_pane::kSearchRow, book_pane::kSearchColumn);
// The help line: 70 cells of row 23 from column 2, the pane's keys from column 23, and the book's
// second text from column 55, over the end of the first.
constexpr int kHelpRow = 23;
constexpr int kHelpColumn = 2;
constexpr int kHelpEndColumn = 72;
constexpr int kHelpPaneColumn = 23;
constexpr int kHelpBookColumn = 55;
static_assert(kBackgroundCells == (kLastRow - 1) * screen::kColumns);
}  // namespace at

// A colour's lightness as a colour display shows it: 30 R + 59 G + 11 B of its RGBI levels in
// thirds (a gun off 0, on 2, the intensity bit adding 1 to each), with brown's green at 1, as the
// colour monitor halves dark yellow's green.
constexpr std::array<int, 16> kLightness = [] {
  constexpr int kBrown = 6;
  std::array<int, 16> l{};
  for (int c = 0; c < 16; ++c) {
    const int i = (c & 0x08) ? 1 : 0;
    const int r = ((c & 0x04) ? 2 : 0) + i, b = ((c & 0x01) ? 2 : 0) + i;
    const int g = c == kBrown ? 1 : ((c & 0x02) ? 2 : 0) + i;
    l[static_cast<std::size_t>(c)] = 30 * r + 59 * g + 11 * b;
  }
  return l;
}();
static_assert(kLightness[0x7] == 200 && kLightness[0x3] == 140 && kLightness[0xE] == 278);

std::uint16_t cells_to(int from_col, int end_col) {
  return static_cast<std::uint16_t>(end_col - from_col);
}

void put_bytes(pc::Cpu& cpu, const core::ResidentState& s, const std::uint8_t* text, std::size_t size,
               std::uint16_t at, std::uint8_t attr, std::uint16_t cells) {
  auto& mem = cpu.memory();
  attr = shown_attribute(s, attr);
  for (std::size_t i = 0; i < size && i < cells && text[i] != kTextEnd; ++i) {
    std::uint32_t offset = at + 2 * i;
    if (offset + 1 >= screen::kPageBytes) return;
    mem.write8(s.video_segment, static_cast<std::uint16_t>(offset), text[i]);
    mem.write8(s.video_segment, static_cast<std::uint16_t>(offset + 1), attr);
  }
}

void put_char(pc::Cpu& cpu, const core::ResidentState& s, int row, int col, std::uint8_t ch,
              std::uint8_t attr) {
  fill_cells(cpu, s, screen::char_at(row, col), ch, attr, 1);
}

void draw_frame(pc::Cpu& cpu, const core::ResidentState& s) {
  std::uint8_t border = s.settings.colour_border;
  fill_cells(cpu, s, at::kBackground, kBlank, border, at::kBackgroundCells);
  for (int row : at::kLineRows)
    fill_cells(cpu, s, screen::char_at(row, 0), box::kHorizontal, border, at::kLineCells);
  for (int row = 1; row < at::kLastRow; ++row) {
    put_char(cpu, s, row, 0, box::kVertical, border);
    put_char(cpu, s, row, at::kLastColumn, box::kVertical, border);
  }
  for (int row = 1; row <= at::kPaneDividerLastRow; ++row)
    put_char(cpu, s, row, at::kPaneDivider, box::kVertical, border);
  put_char(cpu, s, 0, 0, box::kTopLeft, border);
  put_char(cpu, s, 0, at::kLastColumn, box::kTopRight, border);
  put_char(cpu, s, at::kLastRow, 0, box::kBottomLeft, border);
  put_char(cpu, s, at::kLastRow, at::kLastColumn, box::kBottomRight, border);
}

void enable_interrupts(pc::Cpu& cpu) {
  cpu.sti();
}

// What ends the key loop's wait besides a key.
enum class Woken : std::uint8_t { key, hold_ended, log_grown };

// A window that an incoming call opened waits for its first key; if the line hold ends by its
// time-out first (hold_timeouts moves on from `timeouts`), nobody came to the PC and the window
// closes by itself.
Woken wait_in_key_loop(pc::Cpu& cpu, core::ResidentState& s, std::uint8_t timeouts) {
  for (;;) {
    if (key_arrived(cpu, s)) return Woken::key;
    if (s.window_by_hotkey == 0 && s.hold_timeouts != timeouts) return Woken::hold_ended;
    if (s.log_appended != 0) return Woken::log_grown;
  }
}

// The search row's cells under a passing message come back at the next key.
void take_back_message(pc::Cpu& cpu, core::ResidentState& s) {
  auto& mem = cpu.memory();
  for (std::size_t i = 0; i < 2u * s.message_cells; ++i)
    mem.write8(s.video_segment, static_cast<std::uint16_t>(at::kMessage + i), s.message_under[i]);
  s.message_cells = 0;
}

void draw_from(pc::Cpu& cpu, core::ResidentState& s, Redraw level) {
  switch (level) {
    case Redraw::book:
      book_pane::redraw(cpu, s);
      [[fallthrough]];
    case Redraw::log:
      log_pane::redraw(cpu, s);
      [[fallthrough]];
    case Redraw::options:
      options_pane::draw_values(cpu, s);
      [[fallthrough]];
    case Redraw::bar:
      draw_help_line(cpu, s);
      paint_bar(cpu, s, s.settings.colour_cursor);
      break;
    case Redraw::close:
      break;
  }
}

// F10: the hang-up of the line hold. Its stores are made with interrupts off, so that no tick (a
// dialer step that loops the line again, a hold step) comes between them and leaves the line
// looped with no one owning it.
void reset_line(pc::Cpu& cpu, core::ResidentState& s) {
  core::InterruptsOff off(cpu);
  line::release_line(cpu, s);
}

}  // namespace

bool key_arrived(pc::Cpu& cpu, core::ResidentState& s) {
  if (bios::key_waiting(cpu)) return true;
  // The check and the task's claim are made with interrupts off, as the dispatch makes them, so
  // that a tick nested here cannot start the task in between.
  cpu.cli();
  bool logged = records::start_record_task(cpu, s, 0, enable_interrupts);
  cpu.sti();
  // A key that came while the calls were logged is seen at the next look, not after a halt.
  if (!logged) cpu.halt();
  return false;
}

std::uint16_t next_key(pc::Cpu& cpu, core::ResidentState& s) {
  while (!key_arrived(cpu, s)) {
  }
  return bios::read_key(cpu);
}

const KeyEntry* find_key(std::span<const KeyEntry> table, std::uint16_t code) {
  for (const KeyEntry& e : table)
    if (e.code == code) return &e;
  return nullptr;
}

std::span<const KeyEntry> keys_for(FocusPane focus_pane) {
  switch (focus_pane) {
    case FocusPane::log:
      return log_pane::log_keys();
    case FocusPane::dial:
      return dial_pane::dial_keys();
    case FocusPane::book:
      return book_pane::book_keys();
    default:
      return options_pane::option_keys();
  }
}

void put_text(pc::Cpu& cpu, const core::ResidentState& s, std::span<const char> text, std::uint16_t at,
              std::uint8_t attr, std::uint16_t cells) {
  put_bytes(cpu, s, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), at, attr, cells);
}

void put_text(pc::Cpu& cpu, const core::ResidentState& s, std::span<const std::uint8_t> text,
              std::uint16_t at, std::uint8_t attr, std::uint16_t cells) {
  put_bytes(cpu, s, text.data(), text.size(), at, attr, cells);
}

std::uint8_t mono_attribute(std::uint8_t colour) {
  namespace mda = core::mda;
  const int fg = colour & 0x0F, bg = colour >> 4;
  if (fg == bg) return mda::kInvisible;
  if (kLightness[static_cast<std::size_t>(bg)] > kLightness[static_cast<std::size_t>(fg)])
    return mda::kReverse;
  const std::uint8_t look = (fg & 0x07) == 1 ? mda::kUnderline : mda::kNormal;
  return (fg & 0x08) ? static_cast<std::uint8_t>(look | mda::kBright) : look;
}

std::uint8_t shown_attribute(const core::ResidentState& s, std::uint8_t colour) {
  return s.video_segment == core::video::kMonoSegment ? mono_attribute(colour) : colour;
}

void fill_cells(pc::Cpu& cpu, const core::ResidentState& s, std::uint16_t at, std::uint8_t ch,
                std::uint8_t attr, std::uint16_t count) {
  auto& mem = cpu.memory();
  attr = shown_attribute(s, attr);
  for (std::uint32_t offset = at, end = at + 2u * count; offset < end && offset + 1 < screen::kPageBytes;
       offset += 2) {
    mem.write8(s.video_segment, static_cast<std::uint16_t>(offset), ch);
    mem.write8(s.video_segment, static_cast<std::uint16_t>(offset + 1), attr);
  }
}

void paint_bar(pc::Cpu& cpu, const core::ResidentState& s, std::uint8_t attr) {
  auto& mem = cpu.memory();
  attr = shown_attribute(s, attr);
  for (std::uint32_t i = 0, offset = s.cursor_pos; i < s.cursor_width && offset < screen::kPageBytes;
       ++i, offset += 2)
    mem.write8(s.video_segment, static_cast<std::uint16_t>(offset), attr);
}

void draw_help_line(pc::Cpu& cpu, const core::ResidentState& s) {
  using namespace at;
  std::uint8_t help = s.settings.colour_help;
  auto text_at = [&](std::span<const char> text, int col) {
    put_text(cpu, s, text, screen::char_at(kHelpRow, col), help, cells_to(col, kHelpEndColumn));
  };
  fill_cells(cpu, s, screen::char_at(kHelpRow, kHelpColumn), kBlank, help,
             cells_to(kHelpColumn, kHelpEndColumn));
  text_at(s.text_reset_select, kHelpColumn);
  switch (s.focus_pane) {
    case FocusPane::log:
      text_at(s.text_log_help, kHelpPaneColumn);
      break;
    case FocusPane::dial:
      text_at(s.text_edit_dial, kHelpPaneColumn);
      break;
    case FocusPane::book:
      // The book's keys are the log's line with its end overwritten: "...<INS>-Add PgUp/Dn-Next".
      text_at(s.text_log_help, kHelpPaneColumn);
      text_at(s.text_add_next, kHelpBookColumn);
      break;
    default:
      text_at(s.text_change, kHelpPaneColumn);
      break;
  }
}

bool pane_available(const core::ResidentState& s, FocusPane p) {
  if (p == FocusPane::log) return s.log_handle != 0;
  if (p == FocusPane::book) return s.notebook_handle != 0;
  return true;
}

void enter_pane(core::ResidentState& s, FocusPane p) {
  const core::PaneBar& g = core::kPaneBars[static_cast<std::size_t>(p) % core::kPaneCount];
  s.focus_pane = p;
  s.bar_first = g.first;
  s.bar_last = p == FocusPane::log ? s.log_last_bar : g.last;
  s.cursor_pos = g.cursor;
  s.cursor_width = g.width;
}

void focus_next_pane(core::ResidentState& s) {
  // The dial and options panes are always available, so the search ends within four steps.
  FocusPane p = s.focus_pane;
  do {
    p = static_cast<FocusPane>((static_cast<std::size_t>(p) + 1) % core::kPaneCount);
  } while (!pane_available(s, p));
  enter_pane(s, p);
}

Redraw cycle_focus(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  focus_next_pane(s);
  return Redraw::bar;
}

void draw_window(pc::Cpu& cpu, core::ResidentState& s) {
  draw_frame(cpu, s);
  std::uint8_t menu = s.settings.colour_menu;
  put_text(cpu, s, s.text_version, at::kVersion, menu, cells_to(66, at::kLastColumn));
  options_pane::draw_labels(cpu, s);
  put_text(cpu, s, s.text_number, at::kNumberLabel, menu, cells_to(2, 9));
  book_pane::set_up(cpu, s);
  log_pane::set_up(cpu, s);
  // focus_pane is kept from the last opening. If that pane's file cannot be opened this time, the
  // keyboard goes on to the next pane that can take it, as TAB would, so no key of the window ever
  // works through a file that is not open.
  if (!pane_available(s, s.focus_pane)) focus_next_pane(s);
}

void show_passing_message(pc::Cpu& cpu, core::ResidentState& s, std::span<const char> text) {
  take_back_message(cpu, s);
  auto& mem = cpu.memory();
  constexpr auto kCells = static_cast<std::uint16_t>(core::ResidentState::kMessageCells);
  for (std::size_t i = 0; i < s.message_under.size(); ++i)
    s.message_under[i] = mem.read8(s.video_segment, static_cast<std::uint16_t>(at::kMessage + i));
  s.message_cells = kCells;
  fill_cells(cpu, s, at::kMessage, kBlank, s.settings.colour_text, kCells);
  put_text(cpu, s, text, at::kMessage, s.settings.colour_text, kCells);
}

void run_key_loop(pc::Cpu& cpu, core::ResidentState& s) {
  const std::uint8_t timeouts = s.hold_timeouts;
  std::optional<Redraw> level = Redraw::book;  // none after F10, which redraws nothing
  for (;;) {
    // Calls logged since the view was last worked out, while the loop waited or while a handler
    // waited for keys of its own (a field being typed, which nothing redraws under).
    if (s.log_appended != 0) {
      log_pane::take_new_entries(cpu, s);
      level = std::min(level.value_or(Redraw::log), Redraw::log);
    }
    if (level) draw_from(cpu, s, *level);
    level.reset();
    Woken woken = wait_in_key_loop(cpu, s, timeouts);
    if (woken == Woken::hold_ended) return;
    if (woken == Woken::log_grown) continue;
    s.window_by_hotkey = 1;
    std::uint16_t code = bios::read_key(cpu);
    take_back_message(cpu, s);
    if (code == key::kF10) {
      reset_line(cpu, s);
      continue;
    }
    if ((code & 0xFF) == key::kEscCharacter) return;
    const KeyEntry* entry = find_key(keys_for(s.focus_pane), code);
    if (!entry) {
      level = Redraw::bar;
      continue;
    }
    paint_bar(cpu, s, s.settings.colour_text);
    level = entry->handler(cpu, s, *entry);
    if (level == Redraw::close) return;
  }
}

}  // namespace zib::window
