// The two-of-six MF code in which the exchange sends a caller's number: every symbol is the sum of
// two of 700, 900, 1100, 1300, 1500 and 1700 Hz.
#pragma once

#include <array>
#include <optional>

namespace zib::phone {

inline constexpr std::array<double, 6> kMfFrequencies{700, 900, 1100, 1300, 1500, 1700};

struct MfPair {
  char symbol;
  double low_hz, high_hz;
};

inline constexpr std::array<MfPair, 12> kMfPairs{{
    {'1', 700, 900},
    {'2', 700, 1100},
    {'3', 900, 1100},
    {'4', 700, 1300},
    {'5', 900, 1300},
    {'6', 1100, 1300},
    {'7', 700, 1500},
    {'8', 900, 1500},
    {'9', 1100, 1500},
    {'0', 1300, 1500},
    {'C', 1100, 1700},  // frame boundary
    {'D', 1300, 1700},  // repetition of the symbol sent after it
}};

constexpr std::optional<MfPair> mf_pair(char symbol) {
  for (const MfPair& p : kMfPairs)
    if (p.symbol == symbol) return p;
  return std::nullopt;
}

}  // namespace zib::phone
