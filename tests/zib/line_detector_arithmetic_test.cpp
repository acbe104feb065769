// The detector's arithmetic (octet sums, word-wide magnitudes and picks) against the routine's steps
// done plainly, byte by byte: the same symbol and the same twelve accumulator bytes for every
// frame, complete or cut short, on the loaded rows and on rows whose sums wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/zib_line_bench.h"
#include "zib/core/mf_reference.h"
#include "zib/line/mf_detector.h"

namespace zib::line {
namespace {

using Bytes = std::array<std::uint8_t, kMfColumns>;
using Samples = std::vector<bool>;

struct Plain {
  char symbol = kNoClock;
  Bytes acc{};
};

// Steps 5 to 9 of a frame on accumulators already summed.
Plain plain_pick(const core::ResidentState& st, Bytes acc) {
  for (auto& a : acc)
    if (a >= 128) a = static_cast<std::uint8_t>((256 - a) % 256);
  for (int k = 0; k < 6; ++k) acc[k] = static_cast<std::uint8_t>((acc[k] + acc[6 + k]) % 256);
  auto top = [&] {
    int best = 0;
    for (int k = 1; k < 6; ++k)
      if (acc[k] > acc[best]) best = k;
    return best;
  };
  int first = top();
  acc[first] = 0;
  int second = top();
  int hi = std::max(first, second), lo = std::min(first, second);
  return {st.mf_digit_map[5 * hi + lo], acc};
}

// A frame as the routine's steps read: each high sample adds its row, byte by byte, modulo 256;
// fewer than 40 samples is a frame whose clock stopped, the sums left as they are.
Plain plain_frame(const core::ResidentState& st, const Samples& samples) {
  Bytes acc{};
  for (std::size_t n = 0; n < samples.size(); ++n)
    if (samples[n])
      for (int j = 0; j < kMfColumns; ++j)
        acc[j] = static_cast<std::uint8_t>((acc[j] + static_cast<std::uint8_t>(st.mf_reference_table[n][j])) %
                                           256);
  if (samples.size() < kFrameSamples) return {kNoClock, acc};
  return plain_pick(st, acc);
}

Bytes bytes_of(const std::array<std::int8_t, 12>& acc) {
  Bytes b;
  for (int j = 0; j < kMfColumns; ++j) b[j] = static_cast<std::uint8_t>(acc[j]);
  return b;
}

std::string describe(const Samples& s) {
  std::string out;
  for (bool b : s) out += b ? '1' : '0';
  return out;
}

// The detector's own path: decide_frame() with a sampler that gives the samples and then no edge.
void expect_same_frame(core::ResidentState& st, const Samples& samples) {
  Plain want = plain_frame(st, samples);
  std::size_t asked = 0;
  st.mf_accumulators.fill(0x55);
  char got = decide_frame(st, [&]() -> std::optional<bool> {
    if (asked >= samples.size()) {
      ++asked;
      return std::nullopt;
    }
    return samples[asked++];
  });
  EXPECT_EQ(got, want.symbol) << describe(samples);
  EXPECT_EQ(bytes_of(st.mf_accumulators), want.acc) << describe(samples);
  EXPECT_EQ(asked, std::min<std::size_t>(samples.size() + 1, kFrameSamples)) << "asked after no edge";
}

// Frames worth looking at: every stream with one sample high or one low, the octets' edges, stuck
// lines, alternations, hard-limited tone pairs at the detector's sampling instants, random bits.
std::vector<Samples> frames_to_try(std::mt19937& rng) {
  std::vector<Samples> out;
  out.push_back(Samples(kFrameSamples, false));
  out.push_back(Samples(kFrameSamples, true));
  for (int n = 0; n < kFrameSamples; ++n) {
    Samples one(kFrameSamples, false), all_but(kFrameSamples, true);
    one[n] = true;
    all_but[n] = false;
    out.push_back(one);
    out.push_back(all_but);
  }
  for (int phase = 0; phase < 2; ++phase) {
    Samples alt(kFrameSamples);
    for (int n = 0; n < kFrameSamples; ++n) alt[n] = (n + phase) % 2 != 0;
    out.push_back(alt);
  }
  for (int o = 0; o < kFrameSamples / 8; ++o) {
    Samples octet(kFrameSamples, false);
    for (int i = 0; i < 8; ++i) octet[8 * o + i] = true;
    out.push_back(octet);
  }
  std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
  for (const auto& p : test_support::kIndependentMfPairs) {
    for (int i = 0; i < 20; ++i) {
      auto tones = testing::two_tones(p.low_hz, p.high_hz, phase(rng), phase(rng));
      Samples s(kFrameSamples);
      for (int n = 0; n < kFrameSamples; ++n) s[n] = tones((149 + 298 * n) / 1'193'182.0) > 0;
      out.push_back(s);
    }
  }
  std::bernoulli_distribution coin(0.5), sparse(0.1);
  for (int i = 0; i < 2000; ++i) {
    Samples s(kFrameSamples);
    for (int n = 0; n < kFrameSamples; ++n) s[n] = i % 4 == 3 ? sparse(rng) : coin(rng);
    out.push_back(s);
  }
  return out;
}

// Rows whose sums leave -128..127, so that bytes wrap, 80h turns up and bins pass 255.
MfReferenceTable wrapping_rows(std::mt19937& rng, int low, int high) {
  std::uniform_int_distribution<int> v(low, high);
  MfReferenceTable t;
  for (auto& row : t)
    for (auto& b : row) b = static_cast<std::int8_t>(v(rng));
  return t;
}

TEST(MfDetectorArithmetic, CompleteFramesGiveThePlainStepsSymbolAndBytes) {
  std::mt19937 rng(2312);
  const auto frames = frames_to_try(rng);
  core::ResidentState st;
  std::vector<MfReferenceTable> tables{kMfReferenceTable, wrapping_rows(rng, -128, 127),
                                       wrapping_rows(rng, 100, 127), wrapping_rows(rng, -128, -100)};
  MfReferenceTable one_byte_off = kMfReferenceTable;
  one_byte_off[17][3] = static_cast<std::int8_t>(one_byte_off[17][3] + 1);
  tables.push_back(one_byte_off);
  tables.push_back(kMfReferenceTable);  // and back to the loaded rows
  for (std::size_t t = 0; t < tables.size(); ++t) {
    SCOPED_TRACE("table " + std::to_string(t));
    st.mf_reference_table = tables[t];
    for (const auto& s : frames_to_try(rng)) expect_same_frame(st, s);
    for (const auto& s : frames) expect_same_frame(st, s);
  }
}

// A clock that stops after n samples, n = 0 to 39: the sums of the samples taken, no symbol.
TEST(MfDetectorArithmetic, CutFramesKeepThePlainPartialSums) {
  std::mt19937 rng(1994);
  core::ResidentState st;
  for (const auto& rows : {kMfReferenceTable, wrapping_rows(rng, -128, 127)}) {
    st.mf_reference_table = rows;
    for (const auto& whole : frames_to_try(rng)) {
      Samples cut(whole.begin(), whole.begin() + static_cast<long>(rng() % kFrameSamples));
      expect_same_frame(st, cut);
    }
    for (int n = 0; n < kFrameSamples; ++n) expect_same_frame(st, Samples(static_cast<std::size_t>(n), true));
  }
}

// The closing steps on accumulators of any bytes: each value in each position, and random ones.
TEST(MfDetectorArithmetic, PickOnAnyAccumulatorsMatchesThePlainSteps) {
  core::ResidentState st;
  auto check = [&](const Bytes& acc) {
    for (int j = 0; j < kMfColumns; ++j) st.mf_accumulators[j] = static_cast<std::int8_t>(acc[j]);
    Plain want = plain_pick(st, acc);
    EXPECT_EQ(pick_symbol(st), want.symbol);
    EXPECT_EQ(bytes_of(st.mf_accumulators), want.acc);
  };
  for (int v = 0; v < 256; ++v) {
    for (int j = 0; j < kMfColumns; ++j) {
      Bytes acc{};
      acc[j] = static_cast<std::uint8_t>(v);
      check(acc);
      acc.fill(static_cast<std::uint8_t>(v));
      acc[j] = static_cast<std::uint8_t>(255 - v);
      check(acc);
    }
  }
  std::mt19937 rng(8);
  for (int i = 0; i < 20000; ++i) {
    Bytes acc;
    for (auto& a : acc) a = static_cast<std::uint8_t>(rng());
    check(acc);
  }
}

// Through the ports: CTS shows a chosen pattern, one bit per sampling period of the frame, and
// detect_symbol() ends as the plain steps on that pattern do.
TEST(MfDetectorArithmetic, DetectSymbolOnTheLineMatchesThePlainSteps) {
  std::mt19937 rng(4003);
  std::vector<Samples> patterns{Samples(kFrameSamples, true)};
  auto tried = frames_to_try(rng);
  for (std::size_t i = 0; i < tried.size(); i += 37) patterns.push_back(tried[i]);
  testing::LineBench b;
  std::vector<char> got;
  std::vector<Bytes> left;
  b.run_cli(
      [&] {
        for (const auto& p : patterns) {
          // Sample n follows the edge 149 + 298 n clocks after the call by a few port accesses.
          double t0 = pc::to_seconds(b.m.cpu.now());
          b.line.audio = [&p, t0](double t) {
            long n = static_cast<long>((t - t0) * 1'193'182.0 / 298);
            return n >= 0 && n < kFrameSamples && p[static_cast<std::size_t>(n)] ? 1.0 : -1.0;
          };
          got.push_back(detect_symbol(b.m.cpu, b.st));
          left.push_back(bytes_of(b.st.mf_accumulators));
        }
      },
      pc::seconds(10));
  ASSERT_EQ(got.size(), patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    Plain want = plain_frame(b.st, patterns[i]);
    EXPECT_EQ(got[i], want.symbol) << describe(patterns[i]);
    EXPECT_EQ(left[i], want.acc) << describe(patterns[i]);
  }
}

}  // namespace
}  // namespace zib::line
