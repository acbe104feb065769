#include "zib/window/layout.h"

#include <algorithm>
#include <optional>

#include "zib/core/interrupt_flag.h"
#include "zib/line/line_hold.h"
#include "zib/window/bios.h"
#include "zib/window/book_pane.h"
#include "zib/window/dial_pane.h"
#include "zib/window/log_pane.h"
#include "zib/window/options_pane.h"

namespace zib::window {

namespace {

// The panes in the order of FocusPane, which is the order Tab moves through them.
constexpr std::array<const Pane*, core::kPaneCount> kPanes{&log_pane::kPane, &dial_pane::kPane,
                                                           &book_pane::kPane, &options_pane::kPane};
constexpr bool listed(FocusPane p, const Pane& row) {
  return kPanes[static_cast<std::size_t>(p)] == &row;
}
static_assert(listed(FocusPane::log, log_pane::kPane) && listed(FocusPane::dial, dial_pane::kPane) &&
              listed(FocusPane::book, book_pane::kPane) && listed(FocusPane::options, options_pane::kPane));

// The keys of every pane, taken when the pane's own table has none for the key.
constexpr std::array<KeyEntry, 1> kFrameKeys{{
    {key::kTab, cycle_focus},
}};

std::uint16_t cells_to(int from_col, int end_col) {
  return static_cast<std::uint16_t>(end_col - from_col);
}

void put_char(pc::Cpu& cpu, const core::ResidentState& state, int row, int col, std::uint8_t ch,
              std::uint8_t attr) {
  fill_cells(cpu, state, screen::char_at(row, col), ch, attr, 1);
}

void draw_frame(pc::Cpu& cpu, const core::ResidentState& state) {
  using namespace frame;
  std::uint8_t border = state.settings.colour_border;
  fill_cells(cpu, state, kBackground, kBlank, border, kBackgroundCells);
  for (int row : kLineRows)
    fill_cells(cpu, state, screen::char_at(row, 0), box::kHorizontal, border, kLineCells);
  for (int row = 1; row < kLastRow; ++row) {
    put_char(cpu, state, row, 0, box::kVertical, border);
    put_char(cpu, state, row, kLastColumn, box::kVertical, border);
  }
  for (int row = 1; row <= kPaneDividerLastRow; ++row)
    put_char(cpu, state, row, kPaneDivider, box::kVertical, border);
  put_char(cpu, state, 0, 0, box::kTopLeft, border);
  put_char(cpu, state, 0, kLastColumn, box::kTopRight, border);
  put_char(cpu, state, kLastRow, 0, box::kBottomLeft, border);
  put_char(cpu, state, kLastRow, kLastColumn, box::kBottomRight, border);
}

// What ends the key loop's wait besides a key.
enum class Woken : std::uint8_t { key, hold_ended, log_grown };

// A window that an incoming call opened waits for its first key; if the line hold ends by its
// time-out first (hold_timeouts moves on from `timeouts`), nobody came to the PC and the window
// closes by itself.
Woken wait_in_key_loop(pc::Cpu& cpu, core::ResidentState& state, std::uint8_t timeouts) {
  for (;;) {
    if (key_arrived(cpu, state)) return Woken::key;
    if (state.window_by_hotkey == 0 && state.hold_timeouts != timeouts) return Woken::hold_ended;
    if (state.log_appended != 0) return Woken::log_grown;
  }
}

void draw_from(pc::Cpu& cpu, core::ResidentState& state, Redraw level) {
  switch (level) {
    case Redraw::book:
      book_pane::redraw(cpu, state);
      [[fallthrough]];
    case Redraw::log:
      log_pane::redraw(cpu, state);
      [[fallthrough]];
    case Redraw::options:
      options_pane::draw_values(cpu, state);
      [[fallthrough]];
    case Redraw::bar:
      draw_help_line(cpu, state);
      paint_bar(cpu, state, state.settings.colour_cursor);
      break;
    case Redraw::close:
      break;
  }
}

// F10: the hang-up of the line hold. Its stores are made with interrupts off, so that no tick (a
// dialer step that loops the line again, a hold step) comes between them and leaves the line
// looped with no one owning it.
void reset_line(pc::Cpu& cpu, core::ResidentState& state) {
  core::InterruptsOff off(cpu);
  line::release_line(cpu, state);
}

}  // namespace

const Pane& pane(FocusPane p) {
  return *kPanes[std::min(static_cast<std::size_t>(p), core::kPaneCount - 1)];
}

std::span<const KeyEntry> keys_for(FocusPane focus_pane) {
  return pane(focus_pane).keys;
}

bool pane_available(const core::ResidentState& state, FocusPane p) {
  auto file = pane(p).file;
  return file == nullptr || state.*file != 0;
}

void enter_pane(core::ResidentState& state, FocusPane p) {
  const Pane& row = pane(p);
  state.focus_pane = p;
  state.bar_first = row.bar.first;
  state.bar_last = row.last_bar != nullptr ? state.*row.last_bar : row.bar.last;
  state.cursor_pos = row.bar.cursor;
  state.cursor_width = row.bar.width;
}

void focus_next_pane(core::ResidentState& state) {
  // The dial and options panes are always available, so the search ends within four steps.
  FocusPane p = state.focus_pane;
  do {
    p = static_cast<FocusPane>((static_cast<std::size_t>(p) + 1) % core::kPaneCount);
  } while (!pane_available(state, p));
  enter_pane(state, p);
}

Redraw cycle_focus(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  focus_next_pane(state);
  return Redraw::bar;
}

void draw_help_line(pc::Cpu& cpu, const core::ResidentState& state) {
  using namespace frame;
  std::uint8_t help = state.settings.colour_help;
  auto text_at = [&](std::span<const char> text, int col) {
    put_text(cpu, state, text, screen::char_at(kHelpRow, col), help, cells_to(col, kHelpEndColumn));
  };
  fill_cells(cpu, state, screen::char_at(kHelpRow, kHelpColumn), kBlank, help,
             cells_to(kHelpColumn, kHelpEndColumn));
  text_at(state.text_reset_select, kHelpColumn);
  const Pane& row = pane(state.focus_pane);
  text_at(row.help(state), kHelpPaneColumn);
  if (row.help_end != nullptr) text_at(row.help_end(state), kHelpPaneEndColumn);
}

void draw_window(pc::Cpu& cpu, core::ResidentState& state) {
  using namespace frame;
  draw_frame(cpu, state);
  std::uint8_t menu = state.settings.colour_menu;
  put_text(cpu, state, state.text_version, screen::char_at(0, kVersionColumn), menu,
           cells_to(kVersionColumn, kLastColumn));
  options_pane::draw_labels(cpu, state);
  put_text(cpu, state, state.text_number, screen::char_at(kNumberRow, kNumberColumn), menu, kNumberCells);
  book_pane::set_up(cpu, state);
  log_pane::set_up(cpu, state);
  // focus_pane is kept from the last opening. If that pane's file cannot be opened this time, the
  // keyboard goes on to the next pane that can take it, as TAB would, so no key of the window ever
  // works through a file that is not open.
  if (!pane_available(state, state.focus_pane)) focus_next_pane(state);
}

void run_key_loop(pc::Cpu& cpu, core::ResidentState& state) {
  const std::uint8_t timeouts = state.hold_timeouts;
  std::optional<Redraw> level = Redraw::book;  // none after F10, which redraws nothing
  for (;;) {
    // Calls logged since the view was last worked out, while the loop waited or while a handler
    // waited for keys of its own (a field being typed, which nothing redraws under).
    if (state.log_appended != 0) {
      log_pane::take_new_entries(cpu, state);
      level = std::min(level.value_or(Redraw::log), Redraw::log);
    }
    if (level) draw_from(cpu, state, *level);
    level.reset();
    Woken woken = wait_in_key_loop(cpu, state, timeouts);
    if (woken == Woken::hold_ended) return;
    if (woken == Woken::log_grown) continue;
    state.window_by_hotkey = 1;
    std::uint16_t code = bios::read_key(cpu);
    take_back_message(cpu, state);
    if (code == key::kF10) {
      reset_line(cpu, state);
      continue;
    }
    if ((code & 0xFF) == key::kEscCharacter) return;
    const KeyEntry* entry = find_key(keys_for(state.focus_pane), code);
    if (!entry) entry = find_key(kFrameKeys, code);
    if (!entry) {
      level = Redraw::bar;
      continue;
    }
    paint_bar(cpu, state, state.settings.colour_text);
    level = entry->handler(cpu, state, *entry);
    if (level == Redraw::close) return;
  }
}

}  // namespace zib::window
