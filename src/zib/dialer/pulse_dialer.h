// PulseDialer: dials a number by loop-disconnect pulses over the line adapter and follows the call
// by listening to the line: it seizes, waits for dial tone, pulses the digits, watches for busy
// tone and starts the attempt again while attempts are left.
//
// It is a state machine of one step per timer tick. timer_hook calls dial_step with interrupts
// disabled while dial_state is not idle, before the deferred tasks, so a tone measurement (20
// samples of CTS over 4.87 ms) is never cut into. While a dial runs the dialer is the only user of
// the modem control register, PIT channel 2 and the speaker: the line event handler ignores the
// line and the hold step is skipped.
//
// A dial is started by start_dial from the window (the dial pane's F4, the log pane's F3), which
// runs with interrupts enabled; F10 stops it through line::release_line.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "zib/core/dial_timing.h"
#include "zib/core/resident_state.h"

namespace zib::dialer {

using core::DialState;

// A setting read from config.zib may be anything up to 255; a dial makes at most this many
// attempts of up to two minutes each.
inline constexpr std::uint8_t kMostAttempts = 10;

// "W" or "w" in a number: wait here for a dial tone.
constexpr bool is_wait(char c) {
  return c == 'W' || c == 'w';
}

// The speaker's tone while tone is heard: 1193.18 Hz.
inline constexpr std::uint16_t kListeningToneDivisor = 1000;

// One tone measurement on CTS: whether the line carries tone. False also when channel 2 gives no
// edges to sample by.
bool detect_line_tone(pc::Cpu& cpu, core::ResidentState& state);

// One tick of the dialer. Runs in INT 08h with interrupts disabled.
void dial_step(pc::Cpu& cpu, core::ResidentState& state);

// Starts dialling the number in dial_string, replacing a dial in progress: the dialer takes its own
// copy of the number, the attempts are set from Retr. Dial and dial_state is written last. A line
// held after an incoming call is given up, so the hold does not come back after the dial. Called
// from the window with interrupts enabled; the hand-over itself runs with them disabled, so no
// tick sees half of it.
void start_dial(pc::Cpu& cpu, core::ResidentState& state);

}  // namespace zib::dialer
