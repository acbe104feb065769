#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "support/mcr_values.h"
#include "support/zib_line_bench.h"
#include "zib/core/mf_reference.h"
#include "zib/line/mf_detector.h"
#include "zib/line/tone_sampler.h"

namespace zib::line {
namespace {

using testing::LineBench;

// The compile-time series against the library's sine, every entry: 10 x sin truncated toward zero.
TEST(MfReferenceTable, EveryEntryFollowsTheRule) {
  core::ResidentState st;
  for (int n = 0; n < kFrameSamples; ++n) {
    for (int k = 0; k < 6; ++k) {
      double a = 2 * std::numbers::pi * kMfFrequencies[k] * n / 4000.0;
      int turn = kMfFrequencies[k] * n % 4000;
      int s = turn % 2000 == 0 ? 0 : static_cast<int>(10 * std::sin(a));
      int c = (turn + 1000) % 2000 == 0 ? 0 : static_cast<int>(10 * std::cos(a));
      EXPECT_EQ(st.mf_reference_table[n][k], s) << n << "," << k;
      EXPECT_EQ(st.mf_reference_table[n][6 + k], c) << n << "," << k;
    }
  }
  for (int col = 0; col < kMfColumns; ++col) {
    int sum = 0;
    for (int n = 0; n < kFrameSamples; ++n) sum += st.mf_reference_table[n][col];
    EXPECT_EQ(sum, 0) << col;
  }
}

char symbol_of(core::ResidentState& st, auto sample_of) {
  int n = 0;
  return decide_frame(st, [&] { return std::optional<bool>(sample_of(n++)); });
}

TEST(MfDetector, CraftedFrames) {
  core::ResidentState st;
  EXPECT_EQ(symbol_of(st, [](int) { return false; }), '?');
  EXPECT_EQ(symbol_of(st, [](int) { return true; }), '?');
  for (int k = 0; k < 6; ++k) EXPECT_EQ(st.mf_accumulators[k], 0);

  // Only bin 3: the second pick finds all zero and takes bin 0.
  st.mf_accumulators.fill(0);
  st.mf_accumulators[3] = 40;
  st.mf_accumulators[9] = -30;
  EXPECT_EQ(pick_symbol(st), '4');

  // A tie: the lower bin is the first pick, the other the second (bins 1 and 4: "8").
  st.mf_accumulators.fill(0);
  st.mf_accumulators[1] = 60;
  st.mf_accumulators[4] = 60;
  st.mf_accumulators[2] = 59;
  EXPECT_EQ(pick_top_bin(st.mf_accumulators), 1);
  EXPECT_EQ(pick_symbol(st), '8');

  // Bins are unsigned: 170 (AAh) beats 100.
  st.mf_accumulators.fill(0);
  st.mf_accumulators[0] = 100;
  st.mf_accumulators[5] = static_cast<std::int8_t>(0xAA);
  EXPECT_EQ(pick_top_bin(st.mf_accumulators), 5);
}

TEST(MfDetector, StuckHighLineThroughThePortsLeavesTheAdapterListening) {
  LineBench b;
  b.line.audio = [](double) { return 1.0; };
  char got = 0;
  b.run_cli([&] { got = detect_symbol(b.m.cpu, b.st); });
  EXPECT_EQ(got, '?');
  EXPECT_EQ(b.tap.values(), std::vector<std::uint8_t>{test_support::mcr_value::kListen});
  EXPECT_EQ(b.m.pit.divisor2(), 298u);
}

// Clean hard-limited pairs at random phases, through the UART, the PIT and the edge wait.
TEST(MfDetector, EveryPairThroughTheLine) {
  std::vector<test_support::MfTones> pairs(test_support::kIndependentMfPairs.begin(),
                                           test_support::kIndependentMfPairs.end());
  pairs.insert(pairs.end(), test_support::kUnassignedMfPairs.begin(), test_support::kUnassignedMfPairs.end());
  constexpr int kFrames = 40;
  LineBench b;
  std::mt19937 rng(1994);
  std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
  std::map<double, std::map<char, int>> seen;  // keyed by f1 * 10000 + f2
  b.run_cli(
      [&] {
        for (const auto& p : pairs) {
          for (int i = 0; i < kFrames; ++i) {
            b.line.audio = testing::two_tones(p.low_hz, p.high_hz, phase(rng), phase(rng));
            ++seen[p.low_hz * 10000 + p.high_hz][detect_symbol(b.m.cpu, b.st)];
          }
        }
      },
      pc::seconds(30));
  for (const auto& p : pairs) {
    auto& s = seen[p.low_hz * 10000 + p.high_hz];
    if (p.low_hz == 700 && p.high_hz == 1100) {
      EXPECT_GT(s['7'], 0) << "the 1500 Hz product wins some frames";
      EXPECT_LT(s['7'], kFrames / 2);
      EXPECT_GT(s['2'], kFrames / 2);
    } else {
      EXPECT_GE(s[p.symbol], kFrames * 9 / 10) << p.low_hz << "+" << p.high_hz;
    }
  }
}

}  // namespace
}  // namespace zib::line
