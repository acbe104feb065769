// The options pane, top right (rows 1 to 6, columns 62 to 77): the four switches of option_flags,
// the redial count and the ring count, the last three bytes of Settings. Changes take effect in
// memory at once (the line side and the dialer read the bytes whenever they need them) and are
// stored in config.zib when the window closes.
//
// Its handlers run in the window's key loop (layout.h), with interrupts enabled. Each change is one
// read-modify-write of one byte, so an interrupt handler reading it sees the old byte or the new.
#pragma once

#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/window/layout.h"

namespace zib::window::options_pane {

// The six labels at column 62 of rows 1 to 6, in the Menu colour.
void draw_labels(pc::Cpu& cpu, const core::ResidentState& s);
// The option values (the first part of redraw_options): " ON" or "OFF" at column 74 of rows 1 to 4,
// a count's character (the count ORed with 30h) at column 76 of rows 5 and 6, in the Text colour.
void draw_values(pc::Cpu& cpu, core::ResidentState& s);

// Up and Down move the bar, wrapping from row 1 to row 6 and back.
Redraw bar_up(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry& entry);
Redraw bar_down(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry& entry);
// PgUp and PgDn: switch the option on the bar's row off or on (both keys alike), or count up (PgUp,
// not beyond 9) or down (PgDn, not below 0).
Redraw change_option(pc::Cpu& cpu, core::ResidentState& s, const KeyEntry& entry);

std::span<const KeyEntry> option_keys();

}  // namespace zib::window::options_pane
