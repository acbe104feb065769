// The line's audio: determinism, the levels, twist and frequency error of the MF pair, recorded
// sound played into a call, and ZIB's own square wave on the line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "phone/receive_path.h"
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

// As the line's end hears it: through the default loop, whose loss at 1117 and 1726 Hz is that of
// 1 km of 0.5 mm pair between 600 ohm ends.
TEST_F(Audio, TheMfPairCarriesItsLevelTwistAndFrequencyError) {
  IncomingCall call;
  call.start = StartMode::at_answer;
  call.level_dbm0 = -12;
  call.twist_db = 6;
  call.frequency_error = 0.015;
  call.frequency_spread = 0;
  line.place_call(call);
  const SubscriberLoop& loop = line.line_audio().loop();
  ASSERT_EQ(loop.km(), 1.0);
  const double lo_loss = std::abs(loop.response(1100 * 1.015)),
               hi_loss = std::abs(loop.response(1700 * 1.015));
  EXPECT_NEAR(20 * std::log10(lo_loss), -1.19, 0.02);
  EXPECT_LT(hi_loss, lo_loss) << "the higher tone loses more";
  at(seconds(0.1));
  mcr(mcr_value::kHeld);
  at(seconds(1));
  // the first symbol, C: 1100 + 1700 Hz, analysed over 32 ms of its middle at 16 kHz
  pc::Ticks start = events(EventKind::symbol_sent).at(0).time + milliseconds(4);
  const pc::Ticks period = pc::kMasterHz / 16000;
  std::vector<double> x;
  for (int n = 0; n < 512; ++n) x.push_back(line.audio(start + n * period));
  double lo = correlation(x, period, 1100 * 1.015), hi = correlation(x, period, 1700 * 1.015);
  EXPECT_NEAR(lo, sine_peak(-12) * lo_loss, 0.03 * sine_peak(-12));
  EXPECT_NEAR(hi / lo, std::pow(10.0, 6.0 / 20) * hi_loss / lo_loss, 0.05);
  double peak_hz = 0, best = 0;
  for (double f = 1050; f <= 1150; f += 0.5) {
    if (double c = correlation(x, period, f); c > best) best = c, peak_hz = f;
  }
  EXPECT_NEAR(peak_hz, 1100 * 1.015, 2.0);
}

std::vector<float> sine(double hz, double peak, double rate, double seconds) {
  std::vector<float> s(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(peak * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return s;
}

// Instants between the samples are where interpolation shows: a 1 kHz sine read linearly
// between 8 kHz samples is up to 4 % off there.
TEST_F(Audio, ARecordingPlaysAsTheCallersVoiceBandLimitedBetweenItsSamples) {
  auto rec = std::make_shared<Recording>(sine(1000, 0.5, 8000, 1), 8000.0);
  IncomingCall call;
  call.voice = rec;
  call.request_wait = milliseconds(100);
  line.place_call(call);
  at(seconds(0.1));
  mcr(mcr_value::kHeld);
  at(seconds(0.5));
  pc::Ticks put_through = events(EventKind::tone_on).at(0).time;
  const double full_scale = sine_peak(3.14);
  for (double s = 0.1; s < 0.9; s += 0.0123457) {
    pc::Ticks t = put_through + seconds(s);
    double exact = 0.5 * std::sin(2 * std::numbers::pi * 1000 * pc::to_seconds(t - put_through));
    ASSERT_NEAR(line.audio(t) / full_scale, exact, 2e-3) << s;
  }
  EXPECT_EQ(line.audio(put_through + seconds(1.5)), 0.0);  // over: silence
}

TEST(Recording, WhiteNoiseKeepsItsPowerBetweenSamples) {
  std::vector<float> noise(16000);
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<float>(0.1 * (unit(7, i) + unit(7, i + 100000) + unit(7, i + 200000) - 1.5));
  double sample_power = 0;
  for (float v : noise) sample_power += double{v} * v;
  sample_power /= static_cast<double>(noise.size());
  Recording r(noise, 8000);
  double read_power = 0;
  const int n = 20000;
  for (int k = 0; k < n; ++k) {
    double v = r.at(0.05 + 1.9 * unit(9, static_cast<std::uint64_t>(k)));
    read_power += v * v;
  }
  read_power /= n;
  EXPECT_NEAR(10 * std::log10(read_power / sample_power), 0.0, 0.25) << "linear interpolation: -1.8 dB";
}

// A recording at another rate is what the line's 8000 Hz channel carries of it: a tone inside its
// 4 kHz stays, one beyond it is gone.
TEST(Recording, AnotherRateIsBroughtToTheChannel) {
  Recording in_band(sine(1000, 0.5, 44100, 0.5), 44100);
  EXPECT_EQ(in_band.rate(), 44100);
  EXPECT_EQ(in_band.size(), 22050u);
  for (double s = 0.1; s < 0.4; s += 0.00731)
    ASSERT_NEAR(in_band.at(s), 0.5 * std::sin(2 * std::numbers::pi * 1000 * s), 2e-3) << s;
  Recording beyond(sine(6000, 0.5, 44100, 0.5), 44100);
  for (double s = 0.1; s < 0.4; s += 0.00731) ASSERT_NEAR(beyond.at(s), 0.0, 2e-3) << s;
  EXPECT_EQ(in_band.at(0.5), 0.0);
  EXPECT_EQ(in_band.at(-0.001), 0.0);
}

// zib decode plays only the stretch of a recording that a reception can use. Given with the
// converter's context after it, the stretch is that part of the whole value for value: on the
// channel, on the fine grid and through the adapter's amplifier; without the context its end is
// not.
TEST(Recording, AStretchWithItsContextPlaysAsThatPartOfTheWhole) {
  for (double rate : {8000.0, 11025.0, 16000.0, 44100.0, 4000.0}) {
    std::vector<float> whole = sine(1100, 0.3, rate, 1.5);
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] += static_cast<float>(0.2 * unit(3, i) - 0.1);
    const auto played = static_cast<std::size_t>(0.6 * rate);
    const auto with_context = whole.begin() + static_cast<std::ptrdiff_t>(played + converter_context(rate));
    auto all = std::make_shared<const Recording>(whole, rate);
    auto part =
        std::make_shared<const Recording>(std::vector<float>(whole.begin(), with_context), rate, played);
    EXPECT_EQ(part->size(), played);
    ASSERT_LT(part->grid().size(), all->grid().size()) << rate;
    EXPECT_TRUE(std::equal(part->grid().begin(), part->grid().end(), all->grid().begin())) << rate;
    const std::vector<float> channel = to_channel_rate(whole, rate);
    const std::vector<float> part_channel = to_channel_rate({whole.begin(), with_context}, rate, played);
    EXPECT_EQ(part_channel.size(), static_cast<std::size_t>(std::ceil(0.6 * 8000)));
    EXPECT_TRUE(std::equal(part_channel.begin(), part_channel.end(), channel.begin())) << rate;

    LineAudio all_audio, part_audio;
    all_audio.add({0, kForever, Playback{all}});
    part_audio.add({0, kForever, Playback{part}});
    ReceivePath all_path(all_audio), part_path(part_audio);
    for (pc::Ticks t = 0; t < seconds(0.6); t += pc::microseconds(7.3))
      ASSERT_EQ(part_path.input_at(t), all_path.input_at(t))
          << rate << " Hz, at " << pc::to_seconds(t) << " s";
    EXPECT_EQ(part->at(0.6), 0.0);
    EXPECT_NE(all->at(0.6), 0.0);

    Recording bare(std::vector<float>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(played)),
                   rate, played);
    EXPECT_FALSE(std::equal(bare.grid().begin(), bare.grid().end(), all->grid().begin())) << rate;
  }
}

TEST(Recording, RefusesARateTheChannelCannotTake) {
  for (double rate : {0.0, -8000.0, 10.0, 3e6})
    EXPECT_THROW(Recording({0.5f, 0.25f}, rate), std::invalid_argument) << rate;
  EXPECT_EQ(Recording({}, 8000).at(0), 0.0);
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

namespace zib::phone::testing {
namespace {

// What the line forgets cannot sound any more: from the horizon on, the audio is the same to the
// last bit, and a segment still sounding can still be ended.
TEST(LineAudioMemory, ForgettingThePastLeavesTheAudioFromTheHorizonOn) {
  LineAudio a;
  std::size_t noise = a.add({0, kForever, Noise{7, 0.1}});
  std::size_t last_tone = 0;
  for (int i = 0; i < 100; ++i) {
    pc::Ticks t = milliseconds(40) * static_cast<pc::Ticks>(i);
    last_tone = a.add({t, t + milliseconds(40), std::vector<Tone>{{900, 0.3, 0.1 * i}, {1300, 0.3, 0}}});
    for (int k = 0; k < 20; ++k)
      a.add_transmit_step(t + milliseconds(1) * static_cast<pc::Ticks>(k), k % 2 ? -1 : 1);
  }
  std::size_t dial = a.add({milliseconds(3990), kForever, std::vector<Tone>{{400, 0.2, 0}}});
  const pc::Ticks horizon = milliseconds(3000);
  std::vector<double> before;
  for (pc::Ticks t = horizon; t < seconds(4.2); t += pc::microseconds(173)) before.push_back(a.at(t));
  std::size_t held = a.bytes_held();

  a.forget_before(horizon);
  std::vector<double> after;
  for (pc::Ticks t = horizon; t < seconds(4.2); t += pc::microseconds(173)) after.push_back(a.at(t));
  EXPECT_EQ(after, before);
  EXPECT_LT(a.bytes_held(), held / 3);

  a.end_segment(noise, seconds(4.1));
  a.end_segment(dial, seconds(4.1));
  a.end_segment(last_tone - 90, seconds(4.1));  // forgotten long ago: nothing to do
  EXPECT_EQ(a.at(seconds(4.15)), 0.0);
  EXPECT_NE(a.at(seconds(4.05)), 0.0);
}

}  // namespace
}  // namespace zib::phone::testing
