// The dial pane, row 21: "Number:" and the 20-character dial field at column 9, always available.
// F4 types a number through LineEditor, with the dial key filter throwing away every key that
// cannot belong to a number, and hands it to the pulse dialer.
//
// The F4 handler runs in the window's key loop, inside the timer or idle interrupt that opened the
// window, with interrupts enabled: the dialer's ticks go on underneath, so a dial in progress
// continues while a new number is typed and is replaced only when that one is accepted.
// filter_dial_key runs in the keyboard interrupt (keyboard_hook, after the BIOS handler has stored
// the key) while digit_filter_active is 1, that is only while the dial field is being typed.
#pragma once

#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/window/fields.h"

namespace zib::window::dial_pane {

// The dial field's first character: the bar covers the field and one cell more.
inline constexpr std::uint16_t kField = core::pane_bar(FocusPane::dial).first - 1;
static_assert(kField == screen::char_at(21, 9));

// The pane's row: F4 types and dials; always available.
extern const Pane kPane;

// F4: blanks the field and dial_string, lets the user type a number and starts dialling it on
// Enter. Esc or an empty entry dials nothing; a number that begins with a wait ("W") is refused and
// the field starts over empty.
Redraw type_and_dial(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry& entry);

// The dial key filter: removes the first waiting key from the BIOS buffer unless its scan code is
// one of dial_key_scancodes, and then gives true. Only the scan code counts: Shift+1 passes with
// its "!", the keypad's digit keys pass whatever NumLock makes of them.
bool filter_dial_key(pc::Cpu& cpu, core::ResidentState& state);

}  // namespace zib::window::dial_pane
