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
//
// On the host the samples are gathered eight at a time: addition modulo 256 does not care about
// order or grouping, so the rows an octet of samples selects can be summed beforehand, once for
// each of its 256 patterns (MfOctetSums), and a frame is five additions of such sums instead of
// forty of rows. The sums are the host's own, derived from the resident rows; the resident image
// holds only the 480-byte table, as before.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "pc/cpu.h"
#include "zib/core/mf_reference.h"
#include "zib/core/resident_state.h"

namespace zib::line {

// The frame could not be sampled because channel 2 gave no edge (see tone_sampler.h).
inline constexpr char kNoClock = '\0';

// The bin with the largest unsigned value; the lowest such bin on a tie.
int pick_top_bin(const std::array<std::int8_t, 12>& acc);

// The words below hold byte k of a row or of the accumulators at bits 8k..8k+7.
static_assert(std::endian::native == std::endian::little, "a row's bytes are read as little-endian words");

// Twelve bytes as one 64-bit word (columns 0-7) and one 32-bit word (columns 8-11).
struct MfColumns {
  std::uint64_t low = 0;
  std::uint32_t high = 0;
};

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

  static constexpr MfColumns columns(const MfReferenceRow& row) {
    MfColumns c;
    for (int k = 0; k < 8; ++k) c.low |= std::uint64_t{static_cast<std::uint8_t>(row[k])} << 8 * k;
    for (int k = 0; k < 4; ++k) c.high |= std::uint32_t{static_cast<std::uint8_t>(row[8 + k])} << 8 * k;
    return c;
  }

  constexpr MfSums() = default;
  explicit MfSums(const std::array<std::int8_t, 12>& acc) {
    std::memcpy(&sums_.low, acc.data(), 8);
    std::memcpy(&sums_.high, acc.data() + 8, 4);
  }

  constexpr void add(const MfColumns& c) {
    sums_.low = add_bytes(sums_.low, c.low);
    sums_.high = add_bytes(sums_.high, c.high);
  }

  void store(std::array<std::int8_t, 12>& acc) const {
    std::memcpy(acc.data(), &sums_.low, 8);
    std::memcpy(acc.data() + 8, &sums_.high, 4);
  }

  constexpr const MfColumns& columns() const { return sums_; }

 private:
  MfColumns sums_;
};

static_assert(MfSums::add_bytes<std::uint32_t>(0x7F80FF01u, 0x01800101u) == 0x80000002u,
              "each byte wraps alone");

inline constexpr int kFrameOctets = kFrameSamples / 8;
static_assert(kFrameOctets * 8 == kFrameSamples);

// For each octet of a frame (samples 8 o to 8 o + 7) and each pattern of its samples (bit i high:
// sample 8 o + i high), the sum of the rows the pattern selects, each byte modulo 256. 20 KiB.
class MfOctetSums {
 public:
  constexpr explicit MfOctetSums(const MfReferenceTable& rows) : rows_(rows) {
    for (int o = 0; o < kFrameOctets; ++o) {
      // Each pattern is a smaller one (its lowest high sample dropped) plus that sample's row.
      for (unsigned bits = 1; bits < 256; ++bits) {
        MfSums sum;
        sum.add(sums_[o][bits & (bits - 1)].columns);
        sum.add(MfSums::columns(rows[8 * o + std::countr_zero(bits)]));
        sums_[o][bits].columns = sum.columns();
      }
    }
  }

  constexpr const MfColumns& at(int octet, std::uint32_t bits) const { return sums_[octet][bits].columns; }
  // The rows the sums were made from.
  constexpr const MfReferenceTable& rows() const { return rows_; }

 private:
  struct alignas(16) Entry {  // one aligned 16-byte load per octet
    MfColumns columns;
  };
  std::array<std::array<Entry, 256>, kFrameOctets> sums_{};
  MfReferenceTable rows_;
};

// The octet sums of the rows the resident table holds now. Nothing of ZIB writes the table, but it
// lies in the machine's memory; sums made from other rows are made when they are first asked for.
const MfOctetSums& mf_octet_sums(const MfReferenceTable& rows);

namespace detail {

// Each byte negated where its bit 7 is set, modulo 256 (80h stays 80h), without a branch: the
// byte's sign becomes 00h or FFh, the byte is complemented with it and the sign's 1 added. A
// complemented byte is at most 7Fh, so adding the 1 never carries into the next byte.
template <typename Word>
constexpr Word magnitudes(Word a) {
  constexpr Word kHigh = static_cast<Word>(0x8080808080808080ull);
  Word one = (a & kHigh) >> 7;
  return (a ^ (one * 0xFF)) + one;
}
static_assert(magnitudes<std::uint32_t>(0x80FF0178u) == 0x80010178u);

inline constexpr std::uint64_t kBinBytes = 0xFFFF'FFFF'FFFFull;  // bytes 0-5

// The pick as one maximum: bin k's key is its value above 5 - k, so that the largest value wins
// and, among equal values, the lowest bin. The six keys meet in a tree of maxima, not a chain.
constexpr unsigned top_bin(std::uint64_t bins) {
  auto key = [bins](unsigned k) { return static_cast<unsigned>(bins >> 8 * k & 0xFF) << 3 | (5 - k); };
  auto max = [](unsigned a, unsigned b) { return a > b ? a : b; };
  unsigned best = max(max(max(key(0), key(1)), max(key(2), key(3))), max(key(4), key(5)));
  return 5 - (best & 7);
}
static_assert(top_bin(0x0000'0000'0000) == 0 && top_bin(0x0001'0000'0000) == 4 &&
              top_bin(0x0102'0201'0201) == 1 && top_bin(0xFF00'0000'00AA) == 5);

}  // namespace detail

// Turns the accumulators into six magnitude bins and returns the symbol of the two largest; the
// accumulators are left as the routine leaves them: the bins with the first pick cleared, then the
// six cosine magnitudes.
char pick_symbol(core::ResidentState& state);

// The same on the sums of a frame still in registers, written back once: bins 0-5 are the sine
// magnitudes plus the cosine magnitudes of bytes 6-11, each byte modulo 256. Inline, so that the
// sums of the frame never go through memory.
inline char pick_symbol(core::ResidentState& state, const MfSums& sums) {
  std::uint64_t low = detail::magnitudes(sums.columns().low);
  std::uint32_t high = detail::magnitudes(sums.columns().high);
  std::uint64_t cosines = low >> 48 | std::uint64_t{high} << 16;
  std::uint64_t bins = MfSums::add_bytes(low & detail::kBinBytes, cosines);
  unsigned first = detail::top_bin(bins);
  bins &= ~(std::uint64_t{0xFF} << 8 * first);
  unsigned second = detail::top_bin(bins);
  std::uint64_t left = bins | (low & ~detail::kBinBytes);
  std::memcpy(state.mf_accumulators.data(), &left, 8);
  std::memcpy(state.mf_accumulators.data() + 8, &high, 4);
  unsigned hi = first > second ? first : second;
  unsigned lo = first > second ? second : first;
  return state.mf_digit_map[5 * hi + lo];
}

// One frame's arithmetic on the samples `next_sample` gives (std::optional<bool>; no value: no
// edge came). Without the 40th sample the accumulators keep the sums of the samples taken, and the
// result is kNoClock. The table is read when the frame starts: nothing runs while it is sampled.
template <typename NextSample>
char decide_frame(core::ResidentState& state, NextSample&& next_sample) {
  const MfOctetSums& octets = mf_octet_sums(state.mf_reference_table);
  MfSums sums;
  for (int o = 0; o < kFrameOctets; ++o) {
    std::uint32_t bits = 0;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      std::optional<bool> sample = next_sample();
      if (!sample) {
        sums.add(octets.at(o, bits));  // the samples of this octet taken so far
        sums.store(state.mf_accumulators);
        return kNoClock;
      }
      bits |= static_cast<std::uint32_t>(*sample) << i;
    }
    sums.add(octets.at(o, bits));
  }
  return pick_symbol(state, sums);
}

// Listens for one frame (MCR 02h, channel 2 at divisor 298) and returns its symbol, or kNoClock.
char detect_symbol(pc::Cpu& cpu, core::ResidentState& state);

}  // namespace zib::line
