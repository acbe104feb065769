#include "zib/window/options_pane.h"

#include <array>

namespace zib::window::options_pane {

namespace {

constexpr int kSwitches = 4;  // rows 1 to 4: bits 0 to 3 of option_flags
constexpr int kRedialRow = 5;
constexpr int kRingRow = 6;
constexpr std::uint8_t kMaxCount = 9;
constexpr std::uint8_t kDigitZero = 0x30;
constexpr std::uint16_t kLabelCells = 11;
constexpr std::uint16_t kSwitchCells = 3;

// The row of the bar, from 1; the bar stands in column 73 of its row.
int bar_row(const core::ResidentState& state) {
  return kFirstRow + (state.cursor_pos - core::pane_bar(FocusPane::options).first) / screen::kRowBytes;
}

void count_up_or_down(std::uint8_t& count, bool up) {
  if (up && count != kMaxCount) ++count;
  if (!up && count != 0) --count;
}

void put_count(pc::Cpu& cpu, const core::ResidentState& state, std::array<char, 2>& cell, std::uint8_t count,
               int row) {
  cell[0] = static_cast<char>(count | kDigitZero);
  put_text(cpu, state, cell, screen::char_at(row, kCountColumn), state.settings.colour_text, 1);
}

}  // namespace

void draw_labels(pc::Cpu& cpu, const core::ResidentState& state) {
  for (std::size_t i = 0; i < kLabels.size(); ++i)
    put_text(cpu, state, state.*kLabels[i], screen::char_at(kFirstRow + static_cast<int>(i), kLabelColumn),
             state.settings.colour_menu, kLabelCells);
}

void draw_values(pc::Cpu& cpu, core::ResidentState& state) {
  for (int bit = 0; bit < kSwitches; ++bit) {
    bool on = state.settings.option_flags & (1u << bit);
    put_text(cpu, state, on ? std::span<const char>(state.text_on) : std::span<const char>(state.text_off),
             screen::char_at(kFirstRow + bit, kSwitchColumn), state.settings.colour_text, kSwitchCells);
  }
  put_count(cpu, state, state.redial_digit, state.settings.redial_setting, kRedialRow);
  put_count(cpu, state, state.ring_digit, state.settings.ring_setting, kRingRow);
}

Redraw change_option(pc::Cpu&, core::ResidentState& state, const KeyEntry& entry) {
  int row = bar_row(state);
  bool up = entry.code == key::kPgUp;
  if (row >= kFirstRow && row < kFirstRow + kSwitches)
    state.settings.option_flags =
        static_cast<std::uint8_t>(state.settings.option_flags ^ (1u << (row - kFirstRow)));
  else if (row == kRedialRow)
    count_up_or_down(state.settings.redial_setting, up);
  else if (row == kRingRow)
    count_up_or_down(state.settings.ring_setting, up);
  return Redraw::options;
}

namespace {

constexpr std::array<KeyEntry, 4> kOptionKeys{{
    {key::kUp, bar_up},
    {key::kDown, bar_down},
    {key::kPgDn, change_option},
    {key::kPgUp, change_option},
}};

}  // namespace

constexpr Pane kPane{.keys = kOptionKeys,
                     .help = text_of<&core::ResidentState::text_change>,
                     .help_end = nullptr,
                     .bar = core::pane_bar(FocusPane::options),
                     .last_bar = nullptr,
                     .file = nullptr};

}  // namespace zib::window::options_pane
