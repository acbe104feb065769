// The tests' own table of the two-of-six MF code in which the caller's number comes: made from the
// code's rule, not taken from the exchange (phone/mf_code.h) or from ZIB's detector, so that a
// wrong pair in either shows. The phone tests hold it against the exchange's table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace zib::test_support {

struct MfTones {
  char symbol;
  double low_hz, high_hz;
};

inline constexpr std::array<double, 6> kIndependentMfFrequencies{700, 900, 1100, 1300, 1500, 1700};

// A digit is the sum of the weights 0, 1, 2, 4 and 7 of its two tones below 1700 Hz, 0 standing
// for 4 + 7; the frame boundary C and the repetition symbol D are 1700 Hz with 1100 and 1300 Hz.
constexpr std::array<MfTones, 12> independent_mf_code() {
  constexpr int kWeights[] = {0, 1, 2, 4, 7};
  std::array<MfTones, 12> code{};  // in the order 1 to 9, 0, C, D
  for (std::size_t a = 0; a < 5; ++a)
    for (std::size_t b = a + 1; b < 5; ++b) {
      int digit = (kWeights[a] + kWeights[b]) % 11;
      code[static_cast<std::size_t>(digit + 9) % 10] = {
          static_cast<char>('0' + digit), kIndependentMfFrequencies[a], kIndependentMfFrequencies[b]};
    }
  code[10] = {'C', kIndependentMfFrequencies[2], kIndependentMfFrequencies[5]};
  code[11] = {'D', kIndependentMfFrequencies[3], kIndependentMfFrequencies[5]};
  return code;
}
inline constexpr std::array<MfTones, 12> kIndependentMfPairs = independent_mf_code();

// The three pairs of the six tones that stand for no symbol.
inline constexpr std::array<MfTones, 3> kUnassignedMfPairs{{
    {'?', 700, 1700},
    {'?', 900, 1700},
    {'?', 1500, 1700},
}};

// The tones of a symbol; none for "?" or anything else the code does not have.
constexpr std::optional<MfTones> independent_mf_pair(char symbol) {
  for (const MfTones& p : kIndependentMfPairs)
    if (p.symbol == symbol) return p;
  return std::nullopt;
}

}  // namespace zib::test_support
