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

bool show_field(pc::Cpu& cpu, core::ResidentState& s, std::uint16_t handle, std::size_t n, std::uint16_t at) {
  auto field = s.work_buffer().first(std::min(n, core::ResidentState::kBufferSize));
  if (records::dos::read(cpu, s, handle, field) != n) return false;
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
           kNotFoundCells);
}

void take_back_message(pc::Cpu& cpu, core::ResidentState& s) {
  auto& mem = cpu.memory();
  for (std::size_t i = 0; i < 2u * s.message_cells; ++i)
    mem.write8(s.video_segment, static_cast<std::uint16_t>(kMessage + i), s.message_under[i]);
  s.message_cells = 0;
}

void show_passing_message(pc::Cpu& cpu, core::ResidentState& s, std::span<const char> text) {
  take_back_message(cpu, s);
  auto& mem = cpu.memory();
  constexpr auto kCells = static_cast<std::uint16_t>(core::ResidentState::kMessageCells);
  for (std::size_t i = 0; i < s.message_under.size(); ++i)
    s.message_under[i] = mem.read8(s.video_segment, static_cast<std::uint16_t>(kMessage + i));
  s.message_cells = kCells;
  fill_cells(cpu, s, kMessage, kBlank, s.settings.colour_text, kCells);
  put_text(cpu, s, text, kMessage, s.settings.colour_text, kCells);
}

Redraw bar_up(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  s.cursor_pos =
      s.cursor_pos == s.bar_first ? s.bar_last : static_cast<std::uint16_t>(s.cursor_pos - screen::kRowBytes);
  return Redraw::bar;
}

Redraw bar_down(pc::Cpu&, core::ResidentState& s, const KeyEntry&) {
  s.cursor_pos =
      s.cursor_pos == s.bar_last ? s.bar_first : static_cast<std::uint16_t>(s.cursor_pos + screen::kRowBytes);
  return Redraw::bar;
}

}  // namespace zib::window
