// LineHold: the held line after a reception, one step per timer tick.
//
// While the line is held the alert alternates in blocks of 32 ticks between short 1165 Hz bursts
// into the line (RTS switched at every falling edge of channel 2 at 2330 Hz while DTR holds the
// line) and, with Sound on, a two-note warble on the speaker. The hold ends after 10 ticks with DCD
// high in all (the call answered at the set), after 1200 held ticks (counted in hold_timeouts), or by the
// window's F10; the release frees the line, silences the speaker and resets both counters for the next hold.
//
// Runs in the timer interrupt (timer_hook calls hold_tick while the line is held and no dial runs).
// hold_tick keeps interrupts disabled for its whole step, also on a tick whose earlier deferred
// task left them enabled: a nested tick then waits the 26 ms of a burst instead of starting a hold
// step of its own on top of it, and the serial line and the MCR are never shared between the two.
#pragma once

#include "pc/cpu.h"
#include "zib/core/line_timing.h"
#include "zib/core/resident_state.h"

namespace zib::line {

inline constexpr int kBurstEdges = 60;

void hold_tick(pc::Cpu& cpu, core::ResidentState& state);
void alert_step(pc::Cpu& cpu, core::ResidentState& state);
// The line let go and the hold ended: F10, the set answered, the time-out.
void release_line(pc::Cpu& cpu, core::ResidentState& state);
// The end of a hold, for a release and for a dial that takes the line over: line_held cleared, the
// hold's counters as the next hold starts from them, the speaker silent. The MCR is the caller's.
void end_hold(pc::Cpu& cpu, core::ResidentState& state);

}  // namespace zib::line
