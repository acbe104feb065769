// Incoming calls through the adapter: ringing as the UART sees it, the answer, the caller's number
// on the line, and the request burst that asks for it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "phone/mf_code.h"
#include "support/line_fixture.h"
#include "support/mcr_values.h"
#include "support/mf_pairs.h"

namespace zib::phone::testing {
namespace {

using pc::milliseconds;
using pc::seconds;

class Incoming : public LineTest {};

TEST_F(Incoming, RingOfTheDefaultCadenceGivesTensOfStatusInterrupts) {
  std::vector<pc::Ticks> changes;
  const pc::FarPtr handler{0xC800, 0};
  m.cpu.define_code(handler, [&](pc::Registers&) {
    if (m.cpu.in(kMsr)&pc::msr::kDeltas) changes.push_back(m.now());
    m.cpu.out(0x20, 0x20);
  });
  m.cpu.set_vector(0x0C, handler);
  m.start([&] {
    m.cpu.out(0x21, m.cpu.in(0x21) & ~0x10);  // IRQ 4 open
    m.cpu.out(pc::Uart::kCom1 + pc::uart_reg::kIer, pc::kIerModemStatus);
    m.cpu.out(kMcr, pc::mcr::kOut2);
    m.cpu.in(kMsr);
    m.cpu.sti();
  });
  at(milliseconds(1));
  ASSERT_TRUE(line.place_call(IncomingCall{}));
  pc::Ticks start = m.now();
  at(start + seconds(5.5));

  auto in = [&](double from, double to) {
    return std::count_if(changes.begin(), changes.end(),
                         [&](pc::Ticks t) { return t >= start + seconds(from) && t < start + seconds(to); });
  };
  EXPECT_GT(in(0, 1), 40);    // the ring current pulses the ring detector twice per 25 Hz cycle
  EXPECT_EQ(in(1, 5), 0);     // the pause is quiet
  EXPECT_GT(in(5, 5.5), 20);  // the second ring, 1 s on + 4 s off after the first
  EXPECT_EQ(events(EventKind::ring_on).size(), 2u);
}

struct AnswerCase {
  const char* how;
  std::uint8_t mcr;  // 0: by the telephone set
};

class AnswerBy : public LineTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerBy, LoopingTheLineTripsTheRingAndAnswers) {
  line.place_call(IncomingCall{});
  at(seconds(0.5));
  msr();
  if (GetParam().mcr) {
    mcr(GetParam().mcr);
  } else {
    line.lift_handset();
  }
  pc::Ticks looped = m.now();
  at(looped + milliseconds(20));
  EXPECT_FALSE(line.adapter().ringing());
  EXPECT_FALSE(line.adapter().ring_indicator());
  auto answered = events(EventKind::call_answered);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].time, looped + Exchange::kDebounce);
  std::uint8_t status = msr();
  bool by_set = GetParam().mcr == 0;
  EXPECT_EQ((status & pc::msr::kDcd) != 0, by_set);
  EXPECT_EQ((status & pc::msr::kDdcd) != 0, by_set);
  at(seconds(6));
  EXPECT_EQ(events(EventKind::ring_on).size(), 1u);
  EXPECT_FALSE(line.place_call(IncomingCall{}));  // a second caller finds the line busy
  EXPECT_EQ(events(EventKind::call_placed).back().value, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, AnswerBy,
                         ::testing::Values(AnswerCase{"dtr", mcr_value::kHeld},
                                           AnswerCase{"rts", mcr_value::kListen},
                                           AnswerCase{"both", mcr_value::kSeize},
                                           AnswerCase{"set", mcr_value::kAllOff}),
                         [](const auto& info) { return info.param.how; });

TEST_F(Incoming, CallerGivesUpAfterTheSetNumberOfRings) {
  IncomingCall call;
  call.rings = 2;
  line.place_call(call);
  at(seconds(20));
  EXPECT_EQ(events(EventKind::ring_on).size(), 2u);
  auto gave_up = events(EventKind::caller_gave_up);
  ASSERT_EQ(gave_up.size(), 1u);
  EXPECT_EQ(gave_up[0].time, seconds(10));
  EXPECT_EQ(line.exchange().state(), Exchange::State::idle);
  EXPECT_TRUE(line.place_call(call));  // the line is free for the next one
}

TEST(Frame, RepeatedSymbolsAreSentAsTheRepetitionSymbol) {
  struct Case {
    const char* number;
    char category;
    const char* frame;
  };
  for (Case c : {Case{"2334567", '1', "C17654D32"},  // two equal digits
                 Case{"1555234", '0', "C04325D51"},  // three equal digits: digit D digit
                 Case{"2334567", '7', "CD7654D32"},  // category equal to the last digit
                 Case{"7777777", '7', "CD7D7D7D7"}}) {
    EXPECT_EQ(Exchange::frame(c.number, c.category), c.frame) << c.number << " " << c.category;
  }
  EXPECT_THROW(Exchange::frame("23-4567", '1'), std::invalid_argument);
  EXPECT_THROW(Exchange::frame("2334567", 'C'), std::invalid_argument);
}

// The tests' MF table is their own, so that a wrong pair in the exchange's shows.
TEST(MfCode, TheExchangesPairsAreTheTestsOwn) {
  EXPECT_EQ(kMfPairs.size(), test_support::kIndependentMfPairs.size());
  for (const auto& want : test_support::kIndependentMfPairs) {
    auto got = mf_pair(want.symbol);
    ASSERT_TRUE(got) << want.symbol;
    EXPECT_EQ(got->low_hz, want.low_hz) << want.symbol;
    EXPECT_EQ(got->high_hz, want.high_hz) << want.symbol;
  }
}

TEST_F(Incoming, AtTheAnswerFramesFollowBackToBackInFortyMillisecondSymbols) {
  IncomingCall call;
  call.start = StartMode::at_answer;
  line.place_call(call);
  at(seconds(0.3));
  mcr(mcr_value::kSeize);
  at(seconds(1.5));
  EXPECT_EQ(symbols(), "C17654D32C17654D32");
  pc::Ticks answered = events(EventKind::call_answered).at(0).time;
  auto sent = events(EventKind::symbol_sent);
  // The exchange's delay before the round varies by a few ms around 40 ms.
  EXPECT_GE(sent.at(0).time, answered + call.send_delay - call.send_delay_spread);
  EXPECT_LE(sent.at(0).time, answered + call.send_delay + call.send_delay_spread);
  // The call's symbols all last what the sender's clock gives this call, 40 +- 2 ms.
  const pc::Ticks symbol = sent.at(1).time - sent.at(0).time;
  EXPECT_GE(symbol, milliseconds(38));
  EXPECT_LE(symbol, milliseconds(42));
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].time, sent[0].time + i * symbol) << i;
  // Between the symbols there is no gap: the line carries MF right up to the end of the round.
  pc::Ticks end = sent.back().time + symbol;
  EXPECT_NE(line.audio(end - milliseconds(0.05)), 0.0);
  EXPECT_EQ(line.audio(end + milliseconds(1)), 0.0);
  EXPECT_EQ(events(EventKind::round_ended), (std::vector<Event>{{end, EventKind::round_ended, 18}}));
}

TEST_F(Incoming, ARequestDuringARoundStartsTheFrameAfresh) {
  IncomingCall call;
  call.start = StartMode::at_answer;
  line.place_call(call);
  at(seconds(0.3));
  mcr(mcr_value::kSeize);
  at(seconds(0.45));  // a few symbols into the round
  request_burst(true);
  mcr(mcr_value::kListen);
  at(seconds(2));
  auto cut = events(EventKind::round_ended);
  ASSERT_EQ(cut.size(), 2u);
  pc::Ticks heard = events(EventKind::request_heard).at(0).time;
  EXPECT_EQ(cut[0].time, heard);
  EXPECT_LT(cut[0].value, 18);
  std::string after;
  for (const Event& e : events(EventKind::symbol_sent))
    if (e.time > heard) after += static_cast<char>(e.value);
  EXPECT_EQ(after, "C17654D32C17654D32");
  EXPECT_EQ(cut[1].value, 18);
}

struct BurstCase {
  const char* name;
  bool held;
  bool heard;
};

class RequestBurst : public LineTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(RequestBurst, IsAnsweredOnlyWhenItReachesTheLine) {
  IncomingCall call;  // waits for a request
  line.place_call(call);
  at(seconds(0.3));
  if (GetParam().held) {
    mcr(mcr_value::kSeize);  // seized and listening, as ZIB does it
    at(seconds(0.5));
  }
  request_burst(GetParam().held);
  pc::Ticks burst_end = m.now();
  mcr(GetParam().held ? mcr_value::kListen : mcr_value::kIdle);
  at(burst_end + seconds(1));

  EXPECT_EQ(happened(EventKind::request_heard), GetParam().heard);
  if (GetParam().heard) {
    EXPECT_EQ(symbols(), "C17654D32C17654D32");
    pc::Ticks heard = events(EventKind::request_heard).at(0).time;
    EXPECT_GE(events(EventKind::symbol_sent).at(0).time, heard + call.send_delay - call.send_delay_spread);
    EXPECT_LE(events(EventKind::symbol_sent).at(0).time, heard + call.send_delay + call.send_delay_spread);
    EXPECT_GE(events(EventKind::request_heard).at(0).time, burst_end);
  } else {
    // RTS alone flickers the loop at 500 Hz: not an answer, and no tone on the line
    EXPECT_FALSE(happened(EventKind::call_answered));
    EXPECT_EQ(symbols(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, RequestBurst,
                         ::testing::Values(BurstCase{"held", true, true},
                                           BurstCase{"not_looped", false, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Incoming, WithoutARequestTheCallerIsPutThroughAfterTheWait) {
  IncomingCall call;
  line.place_call(call);
  at(seconds(0.3));
  mcr(mcr_value::kHeld);
  at(seconds(5));
  EXPECT_EQ(symbols(), "");
  auto voice = events(EventKind::tone_on);
  ASSERT_EQ(voice.size(), 1u);
  EXPECT_EQ(voice[0].value, static_cast<int>(ToneKind::voice));
  EXPECT_EQ(voice[0].time, events(EventKind::call_answered).at(0).time + call.request_wait);
  // A later burst no longer brings the number.
  request_burst(true);
  at(m.now() + seconds(1));
  EXPECT_FALSE(happened(EventKind::request_heard));

  // The caller hangs up: silence, then busy tone until the line is let go.
  line.hang_up_caller();
  EXPECT_EQ(events(EventKind::tone_off).at(0).value, static_cast<int>(ToneKind::voice));
  EXPECT_EQ(line.exchange().state(), Exchange::State::cleared);
  EXPECT_EQ(events(EventKind::tone_on).back().value, static_cast<int>(ToneKind::busy));
  mcr(mcr_value::kAllOff);
  at(m.now() + milliseconds(250));
  EXPECT_EQ(line.exchange().state(), Exchange::State::idle);
  EXPECT_TRUE(happened(EventKind::call_cleared));
}

// Each round waits its own few ms, drawn from the line's seed: the same seed gives the same
// delays; a delay given (spread 0) is the delay of every round.
TEST(RoundDelay, VariesAroundFortyMillisecondsByTheSeedUnlessPinned) {
  auto delays = [](std::uint64_t seed, pc::Ticks spread) {
    pc::Machine m;
    Line line(m, 1, seed);
    IncomingCall call;
    call.send_delay_spread = spread;
    line.place_call(call);
    m.run_until(seconds(0.3));
    m.com(1).write(kMcr, mcr_value::kSeize);
    std::vector<pc::Ticks> out;
    for (int i = 0; i < 8; ++i) {
      m.run_until(m.now() + seconds(0.2));
      // A request burst, as ZIB sends it while it holds the line.
      pc::Ticks t = m.now();
      m.com(1).write(kMcr, mcr_value::kToneHigh);
      for (int k = 1; k <= 84; ++k) {
        m.run_until(t + pc::pit_clocks(1193) * k);
        m.com(1).write(kMcr, k % 2 ? mcr_value::kHeld : mcr_value::kToneHigh);
      }
      m.com(1).write(kMcr, mcr_value::kListen);
      m.run_until(m.now() + seconds(0.1));
      pc::Ticks heard = 0, first = 0;
      for (const Event& e : line.timeline()) {
        if (e.kind == EventKind::request_heard) heard = e.time;
        if (e.kind == EventKind::symbol_sent && e.time > heard && first <= heard) first = e.time;
      }
      out.push_back(first - heard);
    }
    return out;
  };
  std::vector<pc::Ticks> a = delays(5, milliseconds(3));
  EXPECT_EQ(delays(5, milliseconds(3)), a);
  for (pc::Ticks d : a) {
    EXPECT_GE(d, milliseconds(37));
    EXPECT_LE(d, milliseconds(43));
  }
  EXPECT_GT(*std::max_element(a.begin(), a.end()) - *std::min_element(a.begin(), a.end()), milliseconds(1));
  EXPECT_EQ(delays(5, 0), std::vector<pc::Ticks>(8, milliseconds(40)));
}

// The number sender of a real exchange: each call's symbols last 40 +- 2 ms by its clock, and
// each of its six oscillators sits within 1.5 % of its frequency, both drawn for the call from
// the line's seed; an error given pins all six.
TEST(NumberSender, DrawsItsClockAndOscillatorsPerCallWithinTheirTolerance) {
  struct Draw {
    pc::Ticks symbol = 0;
    std::map<double, double> hz;  // nominal -> sent
  };
  auto calls = [](std::uint64_t seed, std::optional<double> error) {
    pc::Machine m;
    Line line(m, 1, seed);
    std::vector<Draw> out;
    for (int c = 0; c < 6; ++c) {
      IncomingCall call;
      call.number = "1234567";
      call.start = StartMode::at_answer;
      call.frames_per_request = 1;
      if (error) {
        call.frequency_error = *error;
        call.frequency_spread = 0;
      }
      line.place_call(call);
      m.run_until(m.now() + seconds(0.2));
      m.com(1).write(kMcr, mcr_value::kSeize);
      m.run_until(m.now() + seconds(0.2));
      Draw d;
      std::vector<pc::Ticks> starts;
      for (const Event& e : line.timeline())
        if (e.kind == EventKind::symbol_sent) starts.push_back(e.time);
      d.symbol = starts.back() - starts[starts.size() - 2];
      // Every symbol's two tones, read off the line while it sounds (the frame has ten symbols).
      for (std::size_t k = starts.size() - 4; k < starts.size(); ++k)
        line.line_audio().for_each_segment(starts[k] + milliseconds(1), 0, [&](const Segment& s) {
          if (const auto* tones = std::get_if<std::vector<Tone>>(&s.source))
            for (const Tone& t : *tones)
              for (double f : test_support::kIndependentMfFrequencies)
                if (std::abs(t.hz / f - 1) < 0.05) d.hz[f] = t.hz;
        });
      out.push_back(d);
      line.hang_up_caller();
      m.com(1).write(kMcr, mcr_value::kAllOff);
      m.run_until(m.now() + seconds(1));
    }
    return out;
  };
  std::vector<Draw> a = calls(3, std::nullopt);
  std::set<pc::Ticks> lengths;
  for (const Draw& d : a) {
    EXPECT_GE(d.symbol, milliseconds(38));
    EXPECT_LE(d.symbol, milliseconds(42));
    lengths.insert(d.symbol);
    EXPECT_GE(d.hz.size(), 4u);
    for (auto [nominal, sent] : d.hz) EXPECT_LE(std::abs(sent / nominal - 1), 0.015) << nominal;
  }
  EXPECT_GE(lengths.size(), 5u) << "drawn afresh for each call";
  EXPECT_NE(a[0].hz, a[1].hz);
  std::vector<Draw> again = calls(3, std::nullopt);
  for (std::size_t c = 0; c < a.size(); ++c) {
    EXPECT_EQ(again[c].symbol, a[c].symbol);
    EXPECT_EQ(again[c].hz, a[c].hz);
  }
  for (const Draw& d : calls(3, -0.01))
    for (auto [nominal, sent] : d.hz) EXPECT_DOUBLE_EQ(sent, nominal * 0.99);
}

TEST_F(Incoming, CtsSampledAtTheSamplingClockCarriesBothTonesOfEverySymbol) {
  std::set<char> checked;
  // Two calls whose frames hold all twelve symbols between them: C13456789 and C8065430D2.
  for (auto [number, category] : {std::pair{"9876543", '1'}, std::pair{"2234560", '8'}}) {
    IncomingCall call;
    call.number = number;
    call.category = category;
    call.start = StartMode::at_answer;
    call.frames_per_request = 1;
    call.send_delay_spread = 0;  // the symbols at known times
    call.symbol_spread = 0;
    call.frequency_spread = 0;  // at their nominal frequencies, where the correlation looks
    ASSERT_TRUE(line.place_call(call));
    at(m.now() + seconds(0.2));
    mcr(mcr_value::kListen);  // listening: RTS on
    pc::Ticks first = m.now() + Exchange::kDebounce + call.send_delay;
    std::string frame = Exchange::frame(number, category);
    for (std::size_t k = 0; k < frame.size(); ++k) {
      // 120 samples from 5 ms into the symbol, at ZIB's 4003.97 Hz
      std::vector<double> x;
      pc::Ticks t0 = first + k * call.symbol + milliseconds(5);
      for (int n = 0; n < 120; ++n) {
        at(t0 + n * kSamplePeriod);
        x.push_back(msr() & pc::msr::kCts ? 1.0 : -1.0);
      }
      std::vector<std::pair<double, double>> bins;  // (magnitude, frequency)
      for (double f : test_support::kIndependentMfFrequencies)
        bins.emplace_back(correlation(x, kSamplePeriod, f), f);
      std::sort(bins.rbegin(), bins.rend());
      auto tones = test_support::independent_mf_pair(frame[k]);
      ASSERT_TRUE(tones) << frame[k];
      EXPECT_EQ(std::min(bins[0].second, bins[1].second), tones->low_hz) << frame[k];
      EXPECT_EQ(std::max(bins[0].second, bins[1].second), tones->high_hz) << frame[k];
      EXPECT_GT(bins[1].first, 1.3 * bins[2].first) << frame[k];
      checked.insert(frame[k]);
    }
    EXPECT_EQ(symbols().substr(symbols().size() - frame.size()), frame);
    line.hang_up_caller();
    mcr(mcr_value::kAllOff);
    at(m.now() + seconds(1));
  }
  EXPECT_EQ(checked.size(), 12u);
}

}  // namespace
}  // namespace zib::phone::testing
