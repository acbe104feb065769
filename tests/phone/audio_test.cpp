// The line's audio: determinism, the levels, twist and frequency error of the MF pair, recorded
// sound played into a call, and ZIB's own square wave on the line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/line_fixture.h"
#include "support/mcr_values.h"
#include "support/temp_dir.h"

namespace zib::phone::testing {
namespace {

using pc::milliseconds;
using pc::seconds;

// A call answered at once, its number sent from the answer, with noise.
void noisy_call(Line& line, pc::Machine& m) {
  IncomingCall call;
  call.start = StartMode::at_answer;
  call.snr_db = 20;
  call.request_wait = milliseconds(100);
  line.place_call(call);
  m.run_until(seconds(0.2));
  m.com(1).write(kMcr, mcr_value::kListen);
  m.run_until(seconds(2));
}

class Audio : public LineTest {};

TEST_F(Audio, SameSeedGivesTheSameSamplesInAnyOrder) {
  pc::Machine m2, m3;
  Line same(m2, 1, 1), other(m3, 1, 2);
  noisy_call(line, m);
  noisy_call(same, m2);
  noisy_call(other, m3);
  std::vector<double> forward, backward;
  int differ = 0;
  for (int n = 0; n < 4000; ++n) {
    pc::Ticks t = milliseconds(150) + n * pc::microseconds(437);
    forward.push_back(line.audio(t));
    differ += same.audio(t) != other.audio(t);
    EXPECT_EQ(line.audio(t), same.audio(t)) << n;
  }
  for (int n = 4000; n-- > 0;) backward.push_back(line.audio(milliseconds(150) + n * pc::microseconds(437)));
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
  EXPECT_GT(differ, 3000);  // the noise differs wherever there is any
}

TEST_F(Audio, TheMfPairCarriesItsLevelTwistAndFrequencyError) {
  IncomingCall call;
  call.start = StartMode::at_answer;
  call.level_dbm0 = -12;
  call.twist_db = 6;
  call.frequency_error = 0.015;
  line.place_call(call);
  at(seconds(0.1));
  mcr(mcr_value::kHeld);
  at(seconds(1));
  // the first symbol, C: 1100 + 1700 Hz, analysed over 32 ms of its middle at 16 kHz
  pc::Ticks start = events(EventKind::symbol_sent).at(0).time + milliseconds(4);
  const pc::Ticks period = pc::kMasterHz / 16000;
  std::vector<double> x;
  for (int n = 0; n < 512; ++n) x.push_back(line.audio(start + n * period));
  double lo = correlation(x, period, 1100 * 1.015), hi = correlation(x, period, 1700 * 1.015);
  EXPECT_NEAR(lo, sine_peak(-12), 0.03 * sine_peak(-12));
  EXPECT_NEAR(hi / lo, std::pow(10.0, 6.0 / 20), 0.05);
  double peak_hz = 0, best = 0;
  for (double f = 1050; f <= 1150; f += 0.5) {
    if (double c = correlation(x, period, f); c > best) best = c, peak_hz = f;
  }
  EXPECT_NEAR(peak_hz, 1100 * 1.015, 2.0);
}

TEST_F(Audio, ARecordingPlaysAsTheCallersVoiceReadAtTheSamplingInstant) {
  std::vector<float> samples(8000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>((i % 50) / 50.0 - 0.5);
  auto rec = std::make_shared<Recording>(samples, 8000.0);
  IncomingCall call;
  call.voice = rec;
  call.request_wait = milliseconds(100);
  line.place_call(call);
  at(seconds(0.1));
  mcr(mcr_value::kHeld);
  at(seconds(0.5));
  pc::Ticks put_through = events(EventKind::tone_on).at(0).time;
  const double full_scale = sine_peak(3.14);
  for (double s : {0.0, 0.123456, 0.5, 0.99}) {
    double x = s * 8000;
    auto i = static_cast<std::size_t>(x);
    double expected = samples[i] + (samples[i + 1] - samples[i]) * (x - static_cast<double>(i));
    // the sampling instant is rounded to the master clock: allow for that much movement
    EXPECT_NEAR(line.audio(put_through + seconds(s)), full_scale * expected, 2e-3) << s;
  }
  EXPECT_EQ(line.audio(put_through + seconds(1.5)), 0.0);  // over: silence
}

TEST(Recording, ReadsPcmWavAndRefusesOtherFiles) {
  test_support::TempDir dir("zib-phone");
  auto path = (dir.path / "recording.wav").string();
  const std::int16_t data[] = {0, 16384, -32768, 32767};
  {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + sizeof data);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(11025);
    u32(22050);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(sizeof data);
    f.write(reinterpret_cast<const char*>(data), sizeof data);
  }
  Recording r = Recording::from_wav(path);
  EXPECT_EQ(r.rate(), 11025.0);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_DOUBLE_EQ(r.at(1 / 11025.0), 0.5);
  EXPECT_DOUBLE_EQ(r.at(2 / 11025.0), -1.0);
  EXPECT_DOUBLE_EQ(r.at(1.5 / 11025.0), -0.25);

  {
    std::ofstream f(path, std::ios::binary);
    f << "not a wave file at all";
  }
  EXPECT_THROW(Recording::from_wav(path), std::runtime_error);
  std::filesystem::remove(path);
  EXPECT_THROW(Recording::from_wav(path), std::runtime_error);
}

TEST_F(Audio, RtsSwitchedWhileDtrHoldsTheLinePutsItsSquareWaveOnTheLine) {
  IncomingCall call;  // answered, and silent: no frames, nobody put through for a while
  call.frames_per_request = 0;
  call.request_wait = seconds(10);
  line.place_call(call);
  mcr(mcr_value::kHeld);
  at(milliseconds(100));
  pc::Ticks start = m.now();
  request_burst(true);
  mcr(mcr_value::kHeld);
  const pc::Ticks period = pc::kMasterHz / 8000;
  std::vector<double> x;
  for (int n = 0; n < 480; ++n) x.push_back(line.audio(start + milliseconds(10) + n * period));
  double tone = correlation(x, period, 500.08);
  EXPECT_NEAR(tone, 0.7 * 2 / std::numbers::pi, 0.03);  // the fundamental of the +-0.35 square wave
  EXPECT_LT(correlation(x, period, 1100), 0.1 * tone);
  EXPECT_EQ(line.audio(m.now() + milliseconds(40)), 0.0);  // a steady level does not pass
}

TEST_F(Audio, CtsIsLowWhileRtsIsOffWhateverTheLineCarries) {
  IncomingCall call;
  call.start = StartMode::at_answer;
  line.place_call(call);
  at(seconds(0.1));
  mcr(mcr_value::kHeld);
  int high = 0;
  for (int n = 0; n < 400; ++n) {
    at(seconds(0.2) + n * kSamplePeriod);
    high += (msr() & pc::msr::kCts) != 0;
  }
  EXPECT_EQ(high, 0);
  EXPECT_FALSE(symbols().empty());
}

}  // namespace
}  // namespace zib::phone::testing
