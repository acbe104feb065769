// The adapter's receive path: the MC1489's two switching points and its memory between them, the
// amplifier's output against its differential equation stepped finely, a quiet line that leaves
// CTS alone, the subscriber's loop, and a line too quiet for the receiver.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "phone/receive_path.h"
#include "support/line_fixture.h"
#include "support/mcr_values.h"

namespace zib::phone::testing {
namespace {

using pc::microseconds;
using pc::milliseconds;
using pc::seconds;

// The receiver's output read every 100 us on an input given as a function of seconds.
struct Reads {
  Mc1489Receiver rx;
  template <typename Volts>
  bool at(pc::Ticks t, Volts&& v) {
    return rx.cts_at(t, [&](pc::Ticks u) { return v(pc::to_seconds(u)); });
  }
};

// A slow ramp up from 0 to 2 V over a second and down again: the output rises where the input
// crosses the turn-on threshold and falls where it crosses turn-off, within the data sheet's
// limits and at its typical figures.
TEST(Mc1489, SwitchesAtTheDataSheetsThresholdsOnASlowRamp) {
  auto ramp = [](double s) { return s < 1 ? 2 * s : 2 * (2 - s); };
  Reads r;
  r.rx.listening_from(0);
  double on_at = -1, off_at = -1;
  bool was = false;
  for (pc::Ticks t = 0; t <= seconds(2); t += microseconds(100)) {
    bool now = r.at(t, ramp);
    if (now && !was) on_at = ramp(pc::to_seconds(t));
    if (!now && was) off_at = ramp(pc::to_seconds(t));
    was = now;
  }
  EXPECT_GE(on_at, mc1489::kTurnOnMin);
  EXPECT_LE(on_at, mc1489::kTurnOnMax);
  EXPECT_GE(off_at, mc1489::kTurnOffMin);
  EXPECT_LE(off_at, mc1489::kTurnOffMax);
  EXPECT_NEAR(on_at, 1.25, 0.001);  // the input moves 0.2 mV between two reads
  EXPECT_NEAR(off_at, 1.0, 0.001);
}

// Between the thresholds the output is what the last excursion beyond one of them made it, even
// when that excursion came and went between two reads.
TEST(Mc1489, BetweenItsThresholdsKeepsTheStateOfTheLastExcursion) {
  struct Case {
    const char* name;
    double (*volts)(double s);
    bool cts;
  };
  const Case cases[] = {
      {"a rise to 1.2 V only", [](double s) { return s < 0.5 ? 2.4 * s : 1.2; }, false},
      {"up to 1.3 V and back to 1.1 V",
       [](double s) { return s < 0.5 ? 2.6 * s : std::max(1.1, 1.3 - (s - 0.5)); }, true},
      {"and on down to 0.9 V", [](double s) { return s < 0.5 ? 2.6 * s : std::max(0.9, 1.3 - (s - 0.5)); },
       false},
      // 20 us above turn-on between reads a millisecond apart, then 1.1 V
      {"a pulse between reads",
       [](double s) { return std::fmod(s, 0.25) > 0.1 && std::fmod(s, 0.25) < 0.10002 ? 2.0 : 1.1; }, true},
      {"a dip between reads",
       [](double s) {
         return s < 0.3 ? 2.0 : std::fmod(s, 0.25) > 0.1 && std::fmod(s, 0.25) < 0.10002 ? 0.0 : 1.1;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reads r;
    r.rx.listening_from(0);
    bool last = false;
    for (pc::Ticks t = 0; t <= seconds(1); t += milliseconds(1)) last = r.at(t, c.volts);
    EXPECT_EQ(last, c.cts);
  }
}

// The amplifier's output as the receive path gives it at any instant, against its two poles
// stepped 0.2 us at a time over the same input: a tone switched on and off (both transients) with
// one of ZIB's transmit steps on top.
TEST(ReceivePath, IsTheAmplifiersResponseAtAnyInstant) {
  LineAudio audio(SubscriberLoop(0));
  // The steps below are 3 master ticks (0.21 us); every change of the input falls on one.
  const pc::Ticks kStep = 3, on = 3 * 4773, off = 3 * 28636, step = 3 * 14318;
  const Tone tone{1100, 0.4, 0.7};
  audio.add({on, off, std::vector<Tone>{tone}});
  audio.add_transmit_step(step, 1);
  ReceivePath path(audio);
  auto input = [&](double s) {
    double v = 0;
    if (s >= pc::to_seconds(on) && s < pc::to_seconds(off))
      v += tone.peak * std::sin(2 * std::numbers::pi * tone.hz * (s - pc::to_seconds(on)) + tone.phase);
    if (s >= pc::to_seconds(step))
      v +=
          LineAudio::kTransmitPeak * std::exp(-(s - pc::to_seconds(step)) / LineAudio::kTransmitTimeConstant);
    return v;
  };
  const auto& poles = path.amplifier().poles();
  std::array<double, 2> z{0, 0};
  const double h = pc::to_seconds(kStep);
  pc::Ticks u = 0;
  double worst = 0;
  for (pc::Ticks t = 3 * 2387; t <= milliseconds(12); t += 3 * 177) {
    for (; u < t; u += kStep) {
      double x = input(pc::to_seconds(u) + h / 2);
      for (std::size_t i = 0; i < 2; ++i) {
        double e = std::exp(poles[i].p * h);
        z[i] = e * z[i] + poles[i].r * x * (e - 1) / poles[i].p;
      }
    }
    worst = std::max(worst, std::abs(path.input_at(t) - (z[0] + z[1])));
  }
  // Against a swing of some 400 V: the fine steps' own error, not the evaluation's.
  EXPECT_LT(worst, 0.01);
}

// Noise is held over 1/16000 s cells and filtered once per cell, in blocks that start from a
// warm-up over the block before: the same as the amplifier run cell by cell from the noise's start,
// and whatever the order of the reads, an instant reads the same.
TEST(ReceivePath, NoiseIsFilteredCellByCellAndReadsTheSameInAnyOrder) {
  const Noise noise{42, 0.01};
  LineAudio audio(SubscriberLoop(0));
  audio.add({0, kForever, noise});
  ReceivePath forward(audio), backward(audio);
  std::vector<double> a, b;
  auto when = [](int n) { return microseconds(5) + n * microseconds(211); };
  for (int n = 0; n < 3000; ++n) a.push_back(forward.input_at(when(n)));
  for (int n = 3000; n-- > 0;) b.push_back(backward.input_at(when(n)));
  std::reverse(b.begin(), b.end());
  EXPECT_EQ(a, b);

  const auto& poles = forward.amplifier().poles();
  std::array<double, 2> z{0, 0};
  std::uint64_t cell = 0;
  double worst = 0, power = 0;
  for (int n = 0; n < 3000; ++n) {
    const double s = pc::to_seconds(when(n));
    for (; static_cast<double>(cell + 1) / kNoiseCellHz <= s; ++cell)
      for (std::size_t i = 0; i < 2; ++i) {
        double e = std::exp(poles[i].p / kNoiseCellHz);
        z[i] = e * z[i] + poles[i].r * noise_cell(noise, cell) * (e - 1) / poles[i].p;
      }
    double within = s - static_cast<double>(cell) / kNoiseCellHz, v = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      double e = std::exp(poles[i].p * within);
      v += e * z[i] + poles[i].r * noise_cell(noise, cell) * (e - 1) / poles[i].p;
    }
    worst = std::max(worst, std::abs(a[static_cast<std::size_t>(n)] - v));
    power += v * v;
  }
  EXPECT_LT(worst, 1e-9);
  EXPECT_GT(std::sqrt(power / 3000), 1.0) << "10 mV of noise at 70 dB";
}

// Where the input stands against the thresholds, as the path places it from its cheap value, is
// where the exact input stands, instant for instant: a voice, MF tones, noise and ZIB's transmit
// steps in bursts, some instants read right at the steps, and later a faint tone near the
// thresholds so that all three sides come up; a step added after an instant already placed (the
// sums start again).
TEST(ReceivePath, PlacesEveryInstantWhereTheExactInputIs) {
  LineAudio audio;
  audio.add({0, kForever, Noise{3, rms_amplitude(-90)}});
  audio.add({0, milliseconds(600), Voice{7, rms_amplitude(-20)}});
  ReceivePath path(audio);
  // A 1000 Hz tone that peaks at 1.2 V at the receiver, between its thresholds.
  const double faint = 1.2 / std::abs(path.amplifier().response(1000) * audio.loop().response(1000));
  std::map<Mc1489Receiver::Side, int> seen;
  auto check = [&](pc::Ticks t) {
    Mc1489Receiver::Side exact = Mc1489Receiver::side_of(path.input_at(t));
    ASSERT_EQ(path.side_at(t), exact) << "at tick " << t;
    ++seen[exact];
  };
  pc::Ticks t = milliseconds(1);
  for (int burst = 0; burst < 16; ++burst) {
    // After the voice, every other burst is a faint tone without steps.
    const bool near = burst >= 10 && burst % 2 == 0;
    if (near) {
      audio.add({t, t + milliseconds(40), std::vector<Tone>{{1000, faint, 0}}});
    } else if (burst % 3 == 0) {
      audio.add(
          {t, t + milliseconds(40), std::vector<Tone>{{700, sine_peak(-7), 0.3}, {1300, sine_peak(-9), 1}}});
    }
    for (int edge = 0; edge < 60; ++edge, t += pc::pit_clocks(512) + static_cast<pc::Ticks>(edge % 7) * 14) {
      if (!near) audio.add_transmit_step(t, edge % 2 ? -1 : 1);
      check(t);
      for (pc::Ticks u = t + 97; u < t + pc::pit_clocks(512); u += 1031) check(u);
    }
    t += milliseconds(29);
    check(t);
  }
  audio.add_transmit_step(t - milliseconds(1), 1);
  check(t);
  check(t + microseconds(300));
  EXPECT_GT(seen[Mc1489Receiver::Side::between], 50);
  EXPECT_GT(seen[Mc1489Receiver::Side::above], 500);
  EXPECT_GT(seen[Mc1489Receiver::Side::below], 500);
}

// A voice from one sine and cosine of its pitch's phase lies within the error it gives of the voice
// as the exact sum takes it, on syllables of a call's first minutes and of one going on for days,
// and that error stays far below the voice's peak (a ten-thousandth of it after days).
TEST(ReceivePath, AVoiceNearItsValueIsWithinItsError) {
  const SubscriberLoop loop;
  const ListeningAmplifier amp;
  const Voice v{11, rms_amplitude(-15)};
  int voiced = 0;
  for (double start : {0.0, 200.0, 400000.0}) {
    for (int k = 0; k < 2000; ++k) {
      const double t = start + k * 0.0137;
      const Syllable syl = syllable_at(v, t);
      const Harmonics h = harmonics_of(syl.f0, [&](double hz) { return loop.tabled(hz) * amp.response(hz); });
      const NearValue near = voice_near(v, t, syl, h);
      const double exact = voice_at(v, t, syl, h);
      ASSERT_LE(std::abs(near.value - exact), near.error) << "at " << t << " s";
      EXPECT_LE(near.error, 1e-4 * voice_peak(v, syl, h));
      voiced += syl.f0 != 0;
    }
  }
  EXPECT_GT(voiced, 3000);
}

class QuietLine : public LineTest, public ::testing::WithParamInterface<AdapterKind> {
 protected:
  QuietLine() : LineTest(1, LineSettings{.adapter = {.kind = GetParam()}}) {
    line.exchange().settings().dial_tone = false;  // looped by RTS, the line would get dial tone
  }

  // CTS read at ZIB's sampling rate for a second while the line listens; the changes seen.
  int cts_changes() {
    mcr(mcr_value::kListen);
    int changes = 0;
    bool last = msr() & pc::msr::kCts;
    for (int n = 0; n < 4000; ++n) {
      at(m.now() + kSamplePeriod);
      bool cts = msr() & pc::msr::kCts;
      changes += cts != last;
      last = cts;
    }
    return changes;
  }
};

// A silent line, and one that carries only the faint noise of a quiet line (-90 dBm0): the
// receiver stays below its thresholds and CTS stays 0, where the ideal slicer follows every bit of
// the noise.
TEST_P(QuietLine, HoldsCtsSteadyOrFollowsTheNoise) {
  at(milliseconds(10));
  EXPECT_EQ(cts_changes(), 0) << "silent";
  EXPECT_FALSE(msr() & pc::msr::kCts);
  line.set_noise(-90);
  int changes = cts_changes();
  if (GetParam() == AdapterKind::rs232) {
    EXPECT_EQ(changes, 0);
  } else {
    EXPECT_GT(changes, 1000);
  }
}
INSTANTIATE_TEST_SUITE_P(Adapters, QuietLine, ::testing::Values(AdapterKind::rs232, AdapterKind::ideal),
                         [](const auto& info) { return std::string(adapter_name(info.param).name); });

// A tone the receiver cannot hear (its peak at the receiver under the turn-on threshold) leaves CTS
// at 0, and the adapter says it heard nothing; one 20 dB louder it follows.
TEST_F(LineTest, ToneBelowTheReceiversThresholdIsNotHeard) {
  line.exchange().settings().dial_tone = false;
  auto listen_to = [&](double dbm0) {
    pc::Ticks t = m.now();
    line.line_audio().add({t, t + milliseconds(100), std::vector<Tone>{{1000, sine_peak(dbm0), 0}}});
    mcr(mcr_value::kListen);
    int highs = 0;
    for (int n = 0; n < 200; ++n) {
      at(t + milliseconds(2) + n * kSamplePeriod);
      highs += (msr() & pc::msr::kCts) != 0;
    }
    mcr(mcr_value::kAllOff);
    at(t + milliseconds(150));
    return highs;
  };
  at(milliseconds(10));
  EXPECT_EQ(listen_to(-80), 0);
  EXPECT_TRUE(line.adapter().hears_nothing());
  EXPECT_GT(listen_to(-60), 60);
  EXPECT_FALSE(line.adapter().hears_nothing());
}

// 0.5 mm copper between 600 ohm ends: a connection of no length passes everything, a short loop
// loses about 1.2 dB nearly flat, and the loss of a long one grows with frequency, about 1.7 to
// 1.8 dB a kilometre at 1600 Hz (BT's SIN 351 gives 1.7).
TEST(SubscriberLoop, LosesMoreAtHigherFrequenciesTheLongerItIs) {
  auto loss_db = [](double km, double hz) {
    return -20 * std::log10(std::abs(SubscriberLoop(km).response(hz)));
  };
  EXPECT_EQ(SubscriberLoop(0).response(1000), std::complex<double>(1));
  EXPECT_NEAR(loss_db(1, 700), 1.16, 0.02);
  EXPECT_NEAR(loss_db(1, 1700) - loss_db(1, 700), 0.1, 0.05);
  EXPECT_GT(loss_db(5, 1700) - loss_db(5, 700), 2.0);
  double per_km = (loss_db(9, 1600) - loss_db(5, 1600)) / 4;
  EXPECT_GT(per_km, 1.6);
  EXPECT_LT(per_km, 1.9);
  SubscriberLoop l(5);
  EXPECT_LT(std::abs(l.tabled(1234.5) - l.response(1234.5)), 1e-6);
  EXPECT_THROW(SubscriberLoop(-1), std::invalid_argument);
  EXPECT_THROW(SubscriberLoop(11), std::invalid_argument);
}

}  // namespace
}  // namespace zib::phone::testing
