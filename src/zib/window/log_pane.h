// The call-log pane, rows 8 to 17: ten entries of zib.log, shown while the window holds the log
// open (log_handle nonzero).
//
// The pane's entries, its keys and its search are not built yet: the log is not held open, so TAB
// passes over the pane. What the pane does already is tell the user whether there is a log to show.
#pragma once

#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/window/layout.h"

namespace zib::window::log_pane {

// Pane setup while the window is drawn, after the book's: "File not found" at row 12, column 26 in
// the Menu colour when the log cannot be opened or holds less than one whole entry.
void set_up(pc::Cpu& cpu, core::ResidentState& s);

std::span<const KeyEntry> log_keys();

}  // namespace zib::window::log_pane
