// Outgoing calls: dial tone, loop-disconnect pulses at the dialler's tick timing, and what the
// exchange gives for the dialled number.
#include <gtest/gtest.h>

#include "support/line_fixture.h"
#include "support/mcr_values.h"

namespace zib::phone::testing {
namespace {

using pc::microseconds;
using pc::milliseconds;
using pc::seconds;
using pc::timer_ticks;

class Outgoing : public LineTest {
 protected:
  explicit Outgoing(const LineSettings& settings = {}) : LineTest(1, settings) {}

  // Seizes the line for listening, as the dialler does at the start of an attempt.
  void seize() { mcr(mcr_value::kListen); }

  // Pulses the digits at one tick break, one tick make, 21 ticks of make from the last make of a
  // digit to the next break, 10 pulses for 0; listening (0Ah) after the last digit.
  void dial(const std::string& digits) {
    pc::Ticks t = m.now();
    for (std::size_t d = 0; d < digits.size(); ++d) {
      int pulses = digits[d] == '0' ? 10 : digits[d] - '0';
      for (int p = 0; p < pulses; ++p) {
        at(t);
        mcr(mcr_value::kIdle);
        t += timer_ticks(1);
        at(t);
        mcr(mcr_value::kHeld);
        t += timer_ticks(p + 1 < pulses ? 1 : 21);
      }
      if (d + 1 == digits.size()) mcr(mcr_value::kListenEvents);
    }
    at(t);
  }

  // ZIB's tone measurement: 20 samples of CTS at the sampling clock from half a period after the
  // start, weighted 5, 4 x 6, 5 x 6, 6 x 7; 48 or more is tone.
  bool tone_measured(pc::Ticks start) {
    static constexpr int kWeights[20] = {5, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6};
    int score = 0;
    for (int n = 0; n < 20; ++n) {
      at(start + pc::pit_clocks(149) + n * kSamplePeriod);
      if (msr() & pc::msr::kCts) score += kWeights[n];
    }
    return score >= 48;
  }

  std::vector<Event> tone_events(ToneKind k) const {
    std::vector<Event> out;
    for (const Event& e : line.timeline())
      if ((e.kind == EventKind::tone_on || e.kind == EventKind::tone_off) && e.value == static_cast<int>(k))
        out.push_back(e);
    return out;
  }
};

TEST_F(Outgoing, PulsesAtTheDiallersTimingComeOutAsTheDigits) {
  DialBehaviour busy;
  busy.outcome = Outcome::busy;
  line.set_number("2190", busy);
  at(milliseconds(100));
  seize();
  at(seconds(1.5));
  pc::Ticks first_break = m.now();
  dial("2190");

  std::vector<int> digits;
  for (const Event& e : events(EventKind::digit_received)) digits.push_back(e.value);
  EXPECT_EQ(digits, (std::vector<int>{2, 1, 9, 0}));
  ASSERT_EQ(line.dialled().size(), 1u);
  EXPECT_EQ(line.dialled()[0], "2190");
  EXPECT_EQ(events(EventKind::pulse).size(), 22u);

  auto dial_tone = tone_events(ToneKind::dial);
  ASSERT_EQ(dial_tone.size(), 2u);
  EXPECT_EQ(dial_tone[0].time, milliseconds(100) + Exchange::kDebounce);
  EXPECT_EQ(dial_tone[1].time, first_break + Exchange::kDebounce);  // stops at the first pulse
  EXPECT_TRUE(happened(EventKind::number_complete));
  EXPECT_EQ(line.exchange().state(), Exchange::State::progress);
}

TEST_F(Outgoing, DialToneIsSeenAsToneOnEveryTickAndSilenceIsNot) {
  seize();
  at(milliseconds(50));
  for (int tick = 0; tick < 40; ++tick)
    EXPECT_TRUE(tone_measured(timer_ticks(1) + tick * timer_ticks(1) + 137 * tick)) << tick;
  dial("1");  // the line is silent until the digit time-out completes the number
  int silent_hits = 0;
  for (int tick = 0; tick < 40; ++tick) silent_hits += tone_measured(m.now() + timer_ticks(1));
  EXPECT_EQ(silent_hits, 0);
}

// ZIB's tone judge, through each adapter and loop: dial tone counts as tone nearly always (the
// ideal slicer misses a fraction of a percent of the measurements, the RS-232 receiver, whose
// thresholds lie just off the zero crossings, a little more), silence never, and busy tone's bursts
// and gaps as what they are.
struct ToneLine {
  const char* name;
  LineSettings settings;
  double dial_tone_at_least;  // of the measurements
};

class ToneJudge : public Outgoing, public ::testing::WithParamInterface<ToneLine> {
 protected:
  ToneJudge() : Outgoing(GetParam().settings) {}
};

TEST_P(ToneJudge, HearsDialToneBusyToneAndSilence) {
  DialBehaviour busy;
  busy.outcome = Outcome::busy;
  line.set_number("5", busy);
  seize();
  at(milliseconds(50));
  constexpr int kMeasurements = 1000;
  int heard = 0;
  for (int n = 0; n < kMeasurements; ++n) heard += tone_measured(m.now() + timer_ticks(1) + 37 * n);
  EXPECT_GE(heard, GetParam().dial_tone_at_least * kMeasurements);
  dial("5");
  pc::Ticks complete = events(EventKind::number_complete).at(0).time;
  // Ten cycles of 440 ms on and off, measured in the middle 300 ms of each half, 30 times at
  // steps that are no whole number of the tone's periods.
  int on = 0, off = 0;
  const pc::Ticks step = microseconds(10037);
  for (int c = 2; c < 12; ++c) {  // dial() ends 21 ticks after the last make, inside cycle 1
    pc::Ticks cycle = complete + c * milliseconds(880);
    for (int k = 0; k < 30; ++k) on += tone_measured(cycle + milliseconds(70) + k * step);
    for (int k = 0; k < 30; ++k) off += tone_measured(cycle + milliseconds(510) + k * step);
  }
  EXPECT_GE(on, GetParam().dial_tone_at_least * 300);
  EXPECT_EQ(off, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, ToneJudge,
    ::testing::Values(ToneLine{"rs232", {}, 0.96}, ToneLine{"rs232_5_km", {.loop_km = 5}, 0.96},
                      ToneLine{"ideal", {.adapter = {.kind = AdapterKind::ideal}}, 0.99}),
    [](const auto& info) { return info.param.name; });

// A prefix such as a branch exchange's 9 gives dial tone again; the digits after it count into the
// same number, which is then looked up whole.
TEST_F(Outgoing, PrefixGivesASecondDialTone) {
  DialBehaviour outside;
  outside.outcome = Outcome::dial_tone;
  line.set_number("9", outside);
  DialBehaviour busy;
  busy.outcome = Outcome::busy;
  line.set_number("95", busy);
  seize();
  at(seconds(1));
  dial("9");
  EXPECT_EQ(line.exchange().state(), Exchange::State::dial_tone);
  EXPECT_EQ(line.exchange().call_digits(), "9");
  EXPECT_TRUE(tone_measured(m.now()));
  dial("5");
  EXPECT_EQ(line.dialled(), std::vector<std::string>{"95"});
  EXPECT_EQ(line.exchange().state(), Exchange::State::progress);
  EXPECT_EQ(line.exchange().progress_outcome(), Outcome::busy);
  EXPECT_EQ(tone_events(ToneKind::dial).size(), 4u) << "on at the seize, off, on after 9, off";
}

TEST_F(Outgoing, AnExchangeOutOfOrderGivesNoDialTone) {
  line.exchange().settings().dial_tone = false;
  seize();
  at(seconds(1));
  EXPECT_EQ(line.exchange().state(), Exchange::State::dial_tone);
  EXPECT_FALSE(tone_measured(m.now()));
  EXPECT_TRUE(tone_events(ToneKind::dial).empty());
}

struct CadenceCase {
  const char* name;
  Outcome outcome;
  ToneKind kind;
  pc::Ticks on, off;
};

class Cadence : public Outgoing, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(Cadence, ToneBurstsFollowTheSetCadence) {
  const CadenceCase& c = GetParam();
  DialBehaviour what;
  what.outcome = c.outcome;
  what.busy_on = what.ringback_on = c.on;
  what.busy_off = what.ringback_off = c.off;
  line.set_number("7", what);
  seize();
  at(seconds(1));
  dial("7");
  pc::Ticks complete = events(EventKind::number_complete).at(0).time;
  at(complete + 3 * (c.on + c.off) + milliseconds(1));

  auto bursts = tone_events(c.kind);
  ASSERT_EQ(bursts.size(), 7u);
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    EXPECT_EQ(bursts[i].kind, i % 2 ? EventKind::tone_off : EventKind::tone_on) << i;
    EXPECT_EQ(bursts[i].time, complete + (i / 2) * (c.on + c.off) + (i % 2) * c.on) << i;
  }
  // and on the line: tone inside a burst, silence between bursts, measured as ZIB measures
  EXPECT_TRUE(tone_measured(complete + 3 * (c.on + c.off) + c.on / 2));
  EXPECT_FALSE(tone_measured(complete + 3 * (c.on + c.off) + c.on + c.off / 2));
}

INSTANTIATE_TEST_SUITE_P(Tones, Cadence,
                         ::testing::Values(CadenceCase{"busy_8_8_ticks", Outcome::busy, ToneKind::busy,
                                                       timer_ticks(8), timer_ticks(8)},
                                           CadenceCase{"ringback_18_ticks", Outcome::ringback,
                                                       ToneKind::ringback, timer_ticks(18), seconds(4)}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Outgoing, RingBackIsAnsweredAfterTheSetRingsAndTheFarPartyTalks) {
  DialBehaviour what;
  what.answer_after_rings = 2;
  what.talk = seconds(3);
  line.set_number("42", what);
  seize();
  at(seconds(1));
  dial("42");
  pc::Ticks complete = events(EventKind::number_complete).at(0).time;
  at(complete + seconds(20));
  auto answered = events(EventKind::far_answered);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].time, complete + seconds(5) + seconds(1) + seconds(2));
  EXPECT_EQ(tone_events(ToneKind::ringback).size(), 4u);  // two bursts, nothing after the answer
  EXPECT_EQ(events(EventKind::caller_hung_up).at(0).time, answered[0].time + seconds(3));
  // the far party hung up: busy tone until the line is let go
  EXPECT_EQ(line.exchange().state(), Exchange::State::cleared);
  EXPECT_FALSE(tone_events(ToneKind::busy).empty());
}

TEST_F(Outgoing, AnOpenLoopLongerThanAPulseEndsTheCall) {
  seize();
  at(seconds(1));
  dial("3");
  at(m.now() + seconds(1));
  mcr(mcr_value::kIdle);
  pc::Ticks open = m.now();
  at(open + milliseconds(300));
  auto cleared = events(EventKind::call_cleared);
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].time, open + Exchange::kDebounce + Exchange::kLongestBreak);
  EXPECT_EQ(line.exchange().state(), Exchange::State::idle);
  EXPECT_EQ(line.audio(m.now()), 0.0);
  // The next seizure is a new call with its own dial tone and digits.
  seize();
  at(m.now() + seconds(1));
  dial("45");
  EXPECT_EQ(line.dialled(), (std::vector<std::string>{"3", "45"}));
}

}  // namespace
}  // namespace zib::phone::testing
