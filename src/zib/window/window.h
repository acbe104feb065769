// The pop-up window and the keyboard hook that asks for it.
#pragma once

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::window {

// Runs the window until it is closed; its last act is to mark the window closed. The window itself
// is not written yet, so for now a request closes it at once and nothing is drawn.
inline void run_window(pc::Cpu&, core::ResidentState& s) {
  s.window_state = core::WindowState::closed;
}

// INT 09h: the previous handler reads the key first. The hotkey test comes with the window.
inline void keyboard_hook(pc::Cpu& cpu, core::ResidentState& s, pc::Registers& r) {
  cpu.chain(s.prev_keyboard, r);
}

}  // namespace zib::window
