// NumberReceiver: the caller's number from a stream of per-frame MF symbols.
//
// The exchange repeats a frame "C", category, digits last first, with "D" standing for a repeat
// of the neighbouring digit. The receiver reads 10 ms frames through the detector, confirms a
// symbol when two consecutive frames agree, stores it once when its run ends, stores "?" after five
// frames in a row that confirm nothing, and finishes on a stored "C" that ends its run after at
// least 24 frames inside runs in this attempt. Attempts restart after 20 steps without enough
// steady signal or when the 20-symbol buffer fills; every attempt after the first opens with a
// request burst. The whole reception is bounded at 160 frames (a burst counts 8).
//
// Runs inside the serial-line interrupt with interrupts disabled, for up to about 1.7 s.
//
// A completing "C" must also pass the frame check: when the attempt stored an earlier "C", exactly
// eight characters (category and seven digits) must decode between the two. A digit lost or a
// spurious symbol confirmed would otherwise give another seven-digit number, reported as received;
// such a "C" is passed over like one with too little steady signal, and the next round completes.
//
// Bounds beyond the frame limit tested at each attempt's start: past the limit a run may last no
// longer than any symbol could (32 frames), so a steady tone pair cannot keep the machine in one
// run for ever while a run that began inside the budget ends normally; no reception reads beyond
// 240 frames; and a channel 2 that gives no edges ends the reception at once. The frame count is
// 16-bit so that a long last attempt cannot wrap it back under the limit.
#pragma once

#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::line {

inline constexpr int kFrameLimit = 160;
inline constexpr int kNumberDigits = 7;

// Receives a number into `received_number`: true on success (the number may hold "?"), false on
// failure with `received_number` untouched. Needs the line seized and `line_held` set; leaves the MCR
// at 02h as the last frame left it.
bool receive_number(pc::Cpu& cpu, core::ResidentState& state);

// Decodes the stored symbols (the last being the completing "C") into `received_number`: walked from
// the last back, a repeat of its predecessor and every "C" skipped, "D" giving the character output
// before it, the first seven characters kept and the rest of the buffer spaces. A "D" with nothing
// yet output stands for a digit that was not received: "?".
void decode_number(core::ResidentState& state, std::span<const std::uint8_t> stored);

}  // namespace zib::line
