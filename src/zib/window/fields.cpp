#include "zib/window/fields.h"

#include <algorithm>
#include <tuple>

#include "zib/records/dos.h"
#include "zib/window/line_editor.h"

namespace zib::window {

namespace {

constexpr std::uint16_t kPromptCells = kSearchColumn - kSearchPromptColumn;
constexpr std::uint16_t kNotFoundCells = 14;
// A passing message stands where a search text or "Could not find" does.
constexpr std::uint16_t kMessage = screen::char_at(kSearchRow, kSearchColumn);

}  // namespace

bool show_field(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle, std::size_t n,
                std::uint16_t at) {
  auto field = state.work_buffer().first(std::min(n, core::ResidentState::kBufferSize));
  if (records::dos::read(cpu, state, handle, field) != n) return false;
  // The bytes are shown by count: no "$" is stored behind them, since behind a full 50-byte field
  // lies number_buffer.
  put_text(cpu, state, field, at, state.settings.colour_text, static_cast<std::uint16_t>(field.size()));
  return true;
}

void blank_field_buffer(std::span<std::uint8_t, core::ResidentState::kBufferSize> buffer) {
  std::fill(buffer.begin(), buffer.end(), ' ');
}

bool match_text(core::ResidentState& state, std::size_t n) {
  std::size_t len = std::min<std::size_t>(state.search_len, state.search_text.size());
  auto read = state.work_buffer().first(std::min(n, core::ResidentState::kBufferSize));
  if (len == 0 || len > read.size()) return false;
  auto text = std::span(state.search_text).first(len);
  for (std::size_t d = 0; d + len <= read.size(); ++d)
    if (std::equal(text.begin(), text.end(), read.begin() + static_cast<std::ptrdiff_t>(d),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
      return true;
  return false;
}

bool ask_search_text(pc::Cpu& cpu, core::ResidentState& state) {
  put_text(cpu, state, state.text_search, screen::char_at(kSearchRow, kSearchPromptColumn),
           state.settings.colour_text, kPromptCells);
  auto typed = state.work_buffer().first<std::tuple_size_v<decltype(core::ResidentState::search_text)>>();
  auto len = run_line_editor(cpu, state, LineEditor(typed), screen::char_at(kSearchRow, kSearchColumn),
                             state.settings.colour_text);
  if (!len) return false;
  std::copy(typed.begin(), typed.end(), state.search_text.begin());
  state.search_len = static_cast<std::uint8_t>(*len);
  return true;
}

void show_not_found(pc::Cpu& cpu, core::ResidentState& state) {
  put_text(cpu, state, state.text_not_found, screen::char_at(kSearchRow, kSearchColumn),
           state.settings.colour_text, kNotFoundCells);
}

void take_back_message(pc::Cpu& cpu, core::ResidentState& state) {
  auto& mem = cpu.memory();
  for (std::size_t i = 0; i < 2u * state.message_cells; ++i)
    mem.write8(state.video_segment, static_cast<std::uint16_t>(kMessage + i), state.message_under[i]);
  state.message_cells = 0;
}

void show_passing_message(pc::Cpu& cpu, core::ResidentState& state, std::span<const char> text) {
  take_back_message(cpu, state);
  auto& mem = cpu.memory();
  constexpr auto kCells = static_cast<std::uint16_t>(core::ResidentState::kMessageCells);
  for (std::size_t i = 0; i < state.message_under.size(); ++i)
    state.message_under[i] = mem.read8(state.video_segment, static_cast<std::uint16_t>(kMessage + i));
  state.message_cells = kCells;
  fill_cells(cpu, state, kMessage, kBlank, state.settings.colour_text, kCells);
  put_text(cpu, state, text, kMessage, state.settings.colour_text, kCells);
}

Redraw bar_up(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  state.cursor_pos = state.cursor_pos == state.bar_first
                         ? state.bar_last
                         : static_cast<std::uint16_t>(state.cursor_pos - screen::kRowBytes);
  return Redraw::bar;
}

Redraw bar_down(pc::Cpu&, core::ResidentState& state, const KeyEntry&) {
  state.cursor_pos = state.cursor_pos == state.bar_last
                         ? state.bar_first
                         : static_cast<std::uint16_t>(state.cursor_pos + screen::kRowBytes);
  return Redraw::bar;
}

}  // namespace zib::window
