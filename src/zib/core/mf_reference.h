// The MF detector's reference table: for each of the 40 samples of a frame, ten times the sine and
// the cosine of each of the six MF frequencies, truncated toward zero, so that a sample only has to
// select whether its row is added (no multiplication in the sample loop).
//
// The table is computed for 4000 samples per second while the clock runs at 4003.97 Hz: over 40
// samples every reference then spans a whole number of cycles (7, 9, ... 17) and every column sums
// to zero. The angle of sample n is reduced exactly in integers, (f x n) mod 4000 in units of a
// 4000th of a turn, so the quarter-turn points come out as exact integers and the rest through a
// series that is exact to far below the truncation's step.
#pragma once

#include <array>
#include <cstdint>

namespace zib::line {

inline constexpr std::array<int, 6> kMfFrequencies{700, 900, 1100, 1300, 1500, 1700};
inline constexpr int kFrameSamples = 40;
inline constexpr int kMfColumns = 12;  // 0-5 sine, 6-11 cosine, 700 Hz first

using MfReferenceRow = std::array<std::int8_t, kMfColumns>;
using MfReferenceTable = std::array<MfReferenceRow, kFrameSamples>;

namespace detail {

// sin(2 pi x turn / 4000) for an integer turn.
constexpr double sine_of_turn(int turn) {
  turn %= 4000;
  if (turn < 0) turn += 4000;
  int quadrant = turn / 1000;
  int rest = turn % 1000;
  if (rest == 0) return quadrant == 1 ? 1.0 : quadrant == 3 ? -1.0 : 0.0;
  // Within the quadrant: sin for quadrants 0 and 2, cos for 1 and 3, both as a series on [0, pi/2).
  constexpr double kPi = 3.14159265358979323846;
  double x = kPi / 2 * rest / 1000.0;
  bool use_cos = quadrant == 1 || quadrant == 3;
  double term = use_cos ? 1.0 : x;
  double sum = term;
  for (int k = use_cos ? 1 : 2; k < 40; k += 2) {
    term *= -x * x / (k * (k + 1));
    sum += term;
  }
  return quadrant >= 2 ? -sum : sum;
}

constexpr std::int8_t truncated_tenfold(double v) {
  return static_cast<std::int8_t>(static_cast<int>(10.0 * v));
}

}  // namespace detail

constexpr MfReferenceTable make_mf_reference_table() {
  MfReferenceTable t{};
  for (int n = 0; n < kFrameSamples; ++n) {
    for (int k = 0; k < 6; ++k) {
      int turn = kMfFrequencies[k] * n % 4000;
      t[n][k] = detail::truncated_tenfold(detail::sine_of_turn(turn));
      t[n][6 + k] = detail::truncated_tenfold(detail::sine_of_turn(turn + 1000));
    }
  }
  return t;
}

inline constexpr MfReferenceTable kMfReferenceTable = make_mf_reference_table();

// The rows every correct table must show.
static_assert(kMfReferenceTable[0] == MfReferenceRow{0, 0, 0, 0, 0, 0, 10, 10, 10, 10, 10, 10});
static_assert(kMfReferenceTable[1] == MfReferenceRow{8, 9, 9, 8, 7, 4, 4, 1, -1, -4, -7, -8});
static_assert(kMfReferenceTable[2] == MfReferenceRow{8, 3, -3, -8, -10, -8, -5, -9, -9, -5, 0, 5});
static_assert(kMfReferenceTable[3] == MfReferenceRow{-1, -8, -8, -1, 7, 9, -9, -4, 4, 9, 7, -1});
static_assert(kMfReferenceTable[10] == MfReferenceRow{-10, 10, -10, 10, -10, 10, 0, 0, 0, 0, 0, 0});
static_assert(kMfReferenceTable[39] == MfReferenceRow{-8, -9, -9, -8, -7, -4, 4, 1, -1, -4, -7, -8});

}  // namespace zib::line
