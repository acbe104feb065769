// The options pane, top right (rows 1 to 6, columns 62 to 77): the four switches of option_flags,
// the redial count and the ring count, the last three bytes of Settings. Changes take effect in
// memory at once (the line side and the dialer read the bytes whenever they need them) and are
// stored in config.zib when the window closes.
//
// Its handlers run in the window's key loop (layout.h), with interrupts enabled. Each change is one
// read-modify-write of one byte, so an interrupt handler reading it sees the old byte or the new.
#pragma once

#include <array>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/window/fields.h"

namespace zib::window::options_pane {

inline constexpr int kFirstRow = 1;
inline constexpr int kLabelColumn = 62;
inline constexpr int kSwitchColumn = 74;
inline constexpr int kCountColumn = 76;

// The labels of rows 1 to 6.
inline constexpr std::array<std::array<char, 12> core::ResidentState::*, 6> kLabels{
    &core::ResidentState::text_sound,       &core::ResidentState::text_filter,
    &core::ResidentState::text_show_window, &core::ResidentState::text_autolift,
    &core::ResidentState::text_redial,      &core::ResidentState::text_ring_count,
};

// The pane's row: Up and Down move the bar (wrapping from row 1 to row 6 and back), PgUp and PgDn
// change the option on the bar's row; always available.
extern const Pane kPane;

// The six labels at column 62 of rows 1 to 6, in the Menu colour.
void draw_labels(pc::Cpu& cpu, const core::ResidentState& state);
// The option values (the first part of redraw_options): " ON" or "OFF" at column 74 of rows 1 to 4,
// a count's character (the count ORed with 30h) at column 76 of rows 5 and 6, in the Text colour.
void draw_values(pc::Cpu& cpu, core::ResidentState& state);

// PgUp and PgDn: switch the option on the bar's row off or on (both keys alike), or count up (PgUp,
// not beyond 9) or down (PgDn, not below 0).
Redraw change_option(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry& entry);

}  // namespace zib::window::options_pane
