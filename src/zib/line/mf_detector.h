// MfDetector: one 10 ms frame of one-bit line audio turned into one two-of-six MF symbol.
//
// Forty samples are taken on the falling edges of channel 2 at 4003.97 Hz. Each high sample adds
// its row of the reference table to twelve 8-bit accumulators (the sine and cosine correlations of
// the six frequencies); |sine| + |cosine| per frequency gives six bins, the two largest pick the
// pair, and the pair is looked up in `mf_digit_map`. The arithmetic is 8-bit modulo 256 as on the
// original machine; with this table no sum leaves -120..120, so nothing ever wraps.
//
// Hard limiting a pair of tones makes third-order products (2 f2 - f1, 2 f1 - f2) that can win the
// second pick in some frames; the detector keeps no state across frames and leaves it to the
// receiver to confirm a symbol over two frames. Runs inside the serial-line interrupt with
// interrupts disabled.
#pragma once

#include <array>
#include <cstdint>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::line {

// The frame could not be sampled because channel 2 gave no edge (see tone_sampler.h).
inline constexpr char kNoClock = '\0';

// The bin with the largest unsigned value; the lowest such bin on a tie.
int pick_top_bin(const std::array<std::int8_t, 12>& acc);

// Adds one sample's row to the accumulators, modulo 256.
void accumulate_sample(core::ResidentState& st, int n, bool sample);

// Turns the accumulators into six magnitude bins and returns the symbol of the two largest.
char pick_symbol(core::ResidentState& st);

// Listens for one frame (MCR 02h, channel 2 at divisor 298) and returns its symbol, or kNoClock.
char detect_symbol(pc::Cpu& cpu, core::ResidentState& st);

}  // namespace zib::line
