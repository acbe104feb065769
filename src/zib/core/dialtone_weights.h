// The weights of the dial-tone detector's 20 one-bit samples, in sample order.
//
// Each entry is two bytes that go into two separate 8-bit sums, added at the end, so only an
// entry's total counts. The later samples weigh more: a tone that has only just come on is not
// taken for a steady one.
#pragma once

#include <array>
#include <cstdint>

namespace zib::dialer {

using WeightPair = std::array<std::uint8_t, 2>;

inline constexpr std::array<WeightPair, 20> kDialtoneWeights{{
    {0, 5},                                                  // sample 0
    {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4},          // 1 to 6
    {1, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 4},          // 7 to 12
    {2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4},  // 13 to 19
}};

// Tone is present from this score up (30h): about half the samples high, the later ones counting
// for more.
inline constexpr unsigned kToneScore = 48;

static_assert([] {
  unsigned first = 0, second = 0;
  for (const auto& w : kDialtoneWeights) {
    first += w[0];
    second += w[1];
  }
  // The largest score is 101, and neither 8-bit sum can overflow.
  return first + second == 101 && first <= 0xFF && second <= 0xFF;
}());
static_assert(kDialtoneWeights[0][0] + kDialtoneWeights[0][1] == 5 &&
              kDialtoneWeights[6][0] + kDialtoneWeights[6][1] == 4 &&
              kDialtoneWeights[12][0] + kDialtoneWeights[12][1] == 5 &&
              kDialtoneWeights[19][0] + kDialtoneWeights[19][1] == 6);

}  // namespace zib::dialer
