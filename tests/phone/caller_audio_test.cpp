// The caller-audio generator makes what it claims: tone levels and frequencies measured with a
// windowed correlation over each symbol, the noise's power and whiteness over the gaps, the two
// cadences and their random alignment, the PCM scale, and the same samples from the same seed.
#include "phone/caller_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>

namespace zib::phone {
namespace {

const std::string kFrame = "C17654D32";

// Level in dBm0 of the component at hz in samples [from, to), with a Hann window so that the other
// tone 200 Hz or more away leaks nothing measurable into it.
double level_at(const std::vector<float>& x, std::size_t from, std::size_t to, double hz) {
  std::complex<double> sum = 0;
  double weight = 0;
  const double n = static_cast<double>(to - from);
  for (std::size_t i = from; i < to; ++i) {
    double k = static_cast<double>(i - from);
    double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (k + 0.5) / n);
    sum += w * x[i] * std::polar(1.0, -2 * std::numbers::pi * hz * k / kCallerAudioRate);
    weight += w;
  }
  double peak = 2 * std::abs(sum) / weight;
  return 20 * std::log10(peak / std::numbers::sqrt2);
}

// The frequency near `hz` (within 40 Hz, 0.25 Hz steps) with the strongest correlation.
double strongest_near(const std::vector<float>& x, std::size_t from, std::size_t to, double hz) {
  double best = hz, best_level = -1e9;
  for (double f = hz - 40; f <= hz + 40; f += 0.25) {
    double l = level_at(x, from, to, f);
    if (l > best_level) best_level = l, best = f;
  }
  return best;
}

std::size_t sample(double seconds) {
  return static_cast<std::size_t>(std::ceil(seconds * kCallerAudioRate));
}

struct ToneCase {
  const char* name;
  Cadence cadence;
  CallerCase c;
};

class GeneratorTones : public ::testing::TestWithParam<ToneCase> {};

TEST_P(GeneratorTones, EverySymbolCarriesItsTwoTonesAtTheirLevelsAndFrequencies) {
  const ToneCase& p = GetParam();
  CallerAudio a = make_caller_audio(kFrame, p.cadence, p.c, 7, 1.0);
  // The same measurement on the PCM the other receiver is given, scaled back by its full scale.
  std::vector<std::int16_t> pcm = pcm16(a.samples);
  std::vector<float> from_pcm(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i)
    from_pcm[i] = static_cast<float>(pcm[i] / 32767.0 * sine_peak(3.14));

  const double scale = 1 + p.c.frequency_error;
  int measured = 0;
  for (const SymbolSpan& s : a.spans) {
    if (s.end - s.start < 0.039) continue;  // cut by the ends of the audio
    double lo, hi;
    ASSERT_TRUE(mf_tones(s.symbol, lo, hi));
    std::size_t from = sample(s.start), to = sample(s.end);
    struct {
      double hz, dbm0;
    } tones[] = {{lo * scale + p.c.frequency_offset_hz, p.c.level_dbm0 - p.c.twist_db / 2},
                 {hi * scale + p.c.frequency_offset_hz, p.c.level_dbm0 + p.c.twist_db / 2}};
    for (auto& t : tones) {
      EXPECT_NEAR(level_at(a.samples, from, to, t.hz), t.dbm0, 0.1) << s.symbol << " at " << t.hz << " Hz";
      EXPECT_NEAR(level_at(from_pcm, from, to, t.hz), t.dbm0, 0.1) << s.symbol << " in PCM";
      EXPECT_NEAR(strongest_near(a.samples, from, to, t.hz), t.hz, 1.0) << s.symbol;
    }
    // Nothing at the four frequencies the symbol does not use.
    for (double f : {700.0, 900.0, 1100.0, 1300.0, 1500.0, 1700.0}) {
      if (f != lo && f != hi) {
        EXPECT_LT(level_at(a.samples, from, to, f * scale + p.c.frequency_offset_hz), p.c.level_dbm0 - 40);
      }
    }
    ++measured;
  }
  EXPECT_GE(measured, p.cadence == Cadence::bell ? 10 : 20);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratorTones,
    ::testing::Values(
        ToneCase{"Exchange", Cadence::exchange, {.level_dbm0 = -10, .snr_db = std::nullopt}},
        ToneCase{"ExchangeLowTwistedMistuned",
                 Cadence::exchange,
                 {.level_dbm0 = -40,
                  .twist_db = 6,
                  .frequency_error = 0.015,
                  .frequency_offset_hz = 10,
                  .snr_db = std::nullopt}},
        ToneCase{"BellNegativeTwistLow",
                 Cadence::bell,
                 {.level_dbm0 = -25, .twist_db = -6, .frequency_error = -0.03, .snr_db = std::nullopt}},
        ToneCase{
            "BellLoud", Cadence::bell, {.level_dbm0 = -3, .frequency_error = 0.025, .snr_db = std::nullopt}}),
    [](const ::testing::TestParamInfo<ToneCase>& i) { return std::string(i.param.name); });

// Noise is measured where no tone sounds: the gaps of the bell cadence.
TEST(GeneratorNoise, PowerFollowsTheSignalToNoiseRatioAndIsWhite) {
  for (double snr : {20.0, 0.0}) {
    CallerAudio a = make_caller_audio(kFrame, Cadence::bell, {.level_dbm0 = -20, .snr_db = snr}, 3, 0);
    double power = 0, lag1 = 0;
    std::size_t n = 0;
    for (std::size_t k = 1; k < a.spans.size(); ++k) {
      for (std::size_t i = sample(a.spans[k - 1].end) + 1; i < sample(a.spans[k].start); ++i, ++n) {
        power += a.samples[i] * a.samples[i];
        lag1 += a.samples[i] * a.samples[i - 1];
      }
    }
    ASSERT_GT(n, 4000u);
    EXPECT_NEAR(10 * std::log10(power / n), -20 - snr, 0.2);
    EXPECT_LT(std::abs(lag1 / power), 0.05) << "neighbouring samples are uncorrelated: flat from 0 to 4 kHz";
  }
  std::vector<float> noise = noise_audio(-30, 5, 2.0);
  double power = 0;
  for (float v : noise) power += v * v;
  EXPECT_EQ(noise.size(), 16000u);
  EXPECT_NEAR(10 * std::log10(power / noise.size()), -30, 0.1);
}

TEST(GeneratorCadence, ExchangeSymbolsBackToBackFromARandomPointOfTheFrame) {
  std::set<std::string> starts;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    CallerAudio a = make_caller_audio(kFrame, Cadence::exchange, {}, seed, 1.0);
    ASSERT_GE(a.spans.size(), 25u);
    EXPECT_EQ(a.spans.front().start, 0);
    EXPECT_DOUBLE_EQ(a.spans.back().end, 1.0);
    for (std::size_t k = 1; k < a.spans.size(); ++k) {
      EXPECT_DOUBLE_EQ(a.spans[k].start, a.spans[k - 1].end);
      if (k + 1 < a.spans.size()) {
        EXPECT_NEAR(a.spans[k].end - a.spans[k].start, 0.040, 1e-12);
      }
    }
    std::string sent = a.sent();
    std::string twice = kFrame + kFrame;
    EXPECT_NE(twice.find(sent.substr(0, kFrame.size())), std::string::npos) << sent;
    starts.insert(sent.substr(0, 2) + std::to_string(a.spans[0].end));
  }
  EXPECT_GE(starts.size(), 10u) << "the entry point varies with the seed";
}

TEST(GeneratorCadence, BellTonesOf68MsWithGapsAndAKpOf100Ms) {
  std::set<double> leads;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    CallerAudio a = make_caller_audio(kFrame, Cadence::bell, {}, seed, 0);
    EXPECT_EQ(a.sent(), kFrame + "C");
    EXPECT_GE(a.spans[0].start, 0);
    EXPECT_LT(a.spans[0].start, 0.136);
    leads.insert(a.spans[0].start);
    for (std::size_t k = 0; k < a.spans.size(); ++k) {
      EXPECT_NEAR(a.spans[k].end - a.spans[k].start, a.spans[k].symbol == 'C' ? 0.100 : 0.068, 1e-12);
      if (k > 0) {
        EXPECT_NEAR(a.spans[k].start - a.spans[k - 1].end, 0.068, 1e-12);
      }
    }
    EXPECT_GE(a.samples.size(), sample(a.spans.back().end + 0.068));
  }
  EXPECT_EQ(leads.size(), 8u);
}

TEST(GeneratorSeed, SameSeedSameSamplesOtherSeedOtherPhasesAndNoise) {
  CallerCase c{.level_dbm0 = -10, .twist_db = 2, .snr_db = 10};
  CallerAudio a = make_caller_audio(kFrame, Cadence::exchange, c, 42, 0.5);
  CallerAudio b = make_caller_audio(kFrame, Cadence::exchange, c, 42, 0.5);
  CallerAudio other = make_caller_audio(kFrame, Cadence::exchange, c, 43, 0.5);
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_NE(a.samples, other.samples);
}

TEST(GeneratorPcm, FullScaleIsThePeakOfAPlus314Dbm0SineAndSaturates) {
  const double fs = sine_peak(3.14);
  EXPECT_EQ(pcm16({static_cast<float>(fs), static_cast<float>(-fs / 2), static_cast<float>(3 * fs),
                   static_cast<float>(-3 * fs)}),
            (std::vector<std::int16_t>{32767, -16384, 32767, -32768}));
  std::vector<float> slow(800);  // 100 Hz at three times full scale, its crest at 2.5 ms
  for (std::size_t i = 0; i < slow.size(); ++i)
    slow[i] =
        static_cast<float>(3 * fs * std::sin(2 * std::numbers::pi * 100 * static_cast<double>(i) / 8000));
  Recording r = recording(slow);
  EXPECT_DOUBLE_EQ(r.rate(), kCallerAudioRate);
  EXPECT_NEAR(r.at(0.0025), 3.0, 1e-3) << "a recording is not clipped";
  EXPECT_NEAR(r.at(0.0075), -3.0, 1e-3);
}

TEST(GeneratorErrors, RefusesAnEmptyFrameOrASymbolWithoutTones) {
  EXPECT_THROW(make_caller_audio("", Cadence::exchange, {}, 1, 1), std::invalid_argument);
  EXPECT_THROW(make_caller_audio("C1?", Cadence::bell, {}, 1, 1), std::invalid_argument);
}

}  // namespace
}  // namespace zib::phone
