// LineEventHandler: the interrupt handler of the serial port the line adapter is on.
//
// Ringing changes the adapter's status lines many times per ring; each modem-status interrupt is
// one event. Events closer than 90 ticks form one sequence; from its 20th event the line is seized
// at once when DCD shows the telephone set off hook, or, with Autolift on, when the countdown of
// post-threshold events runs out. The number receiver then runs to its end right here, interrupts
// disabled throughout, the result is queued for the call-record task and the line is left held
// (DTR on) for the hold step of the timer tick.
//
// While a dial is in progress the handler only acknowledges; while the line is held it mutes the
// port's interrupt (OUT2 off, DTR kept) and acknowledges. It always ends by passing the interrupt
// to the handler it replaced (`prev_serial`), after its own end-of-interrupt where it took one.
#pragma once

#include "pc/cpu.h"
#include "zib/core/line_timing.h"
#include "zib/core/resident_state.h"

namespace zib::line {

inline constexpr std::uint16_t kCriticalRegionBegin = 0x101B;  // INT 15h, under a multitasker
inline constexpr std::uint16_t kCriticalRegionEnd = 0x101C;

// The handler for the serial port's vector (0Ch for COM1/COM3, 0Bh for COM2/COM4).
void line_event_handler(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& regs);

}  // namespace zib::line
