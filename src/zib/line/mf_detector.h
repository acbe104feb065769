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
#include <cstring>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::line {

// The frame could not be sampled because channel 2 gave no edge (see tone_sampler.h).
inline constexpr char kNoClock = '\0';

// The bin with the largest unsigned value; the lowest such bin on a tie.
int pick_top_bin(const std::array<std::int8_t, 12>& acc);

// The twelve accumulators of one frame while its samples come in, held as one 64-bit and one 32-bit
// word so that a row is added whole. Each byte adds modulo 256 on its own: the low seven bits add
// without carrying into the next byte, and the top bit is the sum of the two top bits and that
// carry, modulo 2. A low sample adds nothing; it selects the row through a mask rather than a
// branch, since the bits of line audio come in no order a branch predictor could learn.
class MfSums {
 public:
  template <typename Word>
  static constexpr Word add_bytes(Word a, Word b) {
    constexpr Word kHigh = static_cast<Word>(0x8080808080808080ull);
    return ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
  }

  MfSums() = default;
  explicit MfSums(const std::array<std::int8_t, 12>& acc) {
    std::memcpy(&low_, acc.data(), 8);
    std::memcpy(&high_, acc.data() + 8, 4);
  }

  void add(const std::array<std::int8_t, 12>& row, bool sample) {
    std::uint64_t r0;
    std::uint32_t r1;
    std::memcpy(&r0, row.data(), 8);
    std::memcpy(&r1, row.data() + 8, 4);
    std::uint64_t mask = 0 - static_cast<std::uint64_t>(sample);
    low_ = add_bytes(low_, r0 & mask);
    high_ = add_bytes(high_, r1 & static_cast<std::uint32_t>(mask));
  }

  void store(std::array<std::int8_t, 12>& acc) const {
    std::memcpy(acc.data(), &low_, 8);
    std::memcpy(acc.data() + 8, &high_, 4);
  }

 private:
  std::uint64_t low_ = 0;   // columns 0-7
  std::uint32_t high_ = 0;  // columns 8-11
};

static_assert(MfSums::add_bytes<std::uint32_t>(0x7F80FF01u, 0x01800101u) == 0x80000002u,
              "each byte wraps alone");

// Adds one sample's row to the accumulators, modulo 256.
inline void accumulate_sample(core::ResidentState& st, int n, bool sample) {
  MfSums sums(st.mf_accumulators);
  sums.add(st.mf_reference_table[n], sample);
  sums.store(st.mf_accumulators);
}

// Turns the accumulators into six magnitude bins and returns the symbol of the two largest.
char pick_symbol(core::ResidentState& st);

// Listens for one frame (MCR 02h, channel 2 at divisor 298) and returns its symbol, or kNoClock.
char detect_symbol(pc::Cpu& cpu, core::ResidentState& st);

}  // namespace zib::line
