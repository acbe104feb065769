// The dial pane, row 21: "Number:" and the 20-character dial field at column 9, always available.
//
// Typing and dialling a number (F4) and the key filter that runs while a number is typed are not
// built yet; TAB is the pane's one key.
#pragma once

#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/window/layout.h"

namespace zib::window::dial_pane {

// The dial key filter, run by keyboard_hook while digit_filter_active is 1: removes the waiting key
// when it cannot belong to a number, and then gives true.
bool filter_dial_key(pc::Cpu& cpu, core::ResidentState& s);

std::span<const KeyEntry> dial_keys();

}  // namespace zib::window::dial_pane
