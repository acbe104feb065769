// Blinking off for the window and the colour setup: attribute bit 7 then gives a bright background
// instead of a blinking character, so all 16 background colours can be shown.
//
// The VGA's attribute controller takes index and data on alternate writes to 3C0h, and only a read
// of the input status register of the addressing in use sets its flip-flop back to index. That
// register is at the CRTC base + 6, and the BIOS data area says where the CRTC is (3D4h colour,
// 3B4h monochrome). A fixed 3DAh would be wrong on a monochrome display: it is not decoded there,
// reads FFh and resets nothing, so the writes would land one step late and switch the display off.
//
// The three writes select the mode control register, give it 04h (line graphics on, blink off) and
// write an index with bit 5 set, which gives the palette back to the display. They are made in the
// vertical retrace, where the dark moment between the first and the last cannot be seen. The wait
// for it is bounded, so a status register whose retrace bit never comes cannot hold the caller.
//
// Runs in any context, with interrupts enabled or not; it touches the BIOS data area and the two
// ports only. The next BIOS mode set (INT 10h AH=00h) switches blinking back on.
#pragma once

#include "pc/cpu.h"

namespace zib::core {

// Polls of the status register before the writes are made without retrace: the full count of a
// LOOP from CX = 0. At about 1 us a port access that is over 60 ms, three frames of a 50 Hz display.
inline constexpr unsigned kRetraceWaitPolls = 65536;

void blink_off(pc::Cpu& cpu);

}  // namespace zib::core
