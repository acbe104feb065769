// The pulse dialer against the simulated exchange, tick by tick, on the dial bench
// (support/zib_dial_bench.h): every dial is started through start_dial by a foreground program, as
// the window starts one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pc/system_port.h"
#include "support/mcr_values.h"
#include "support/zib_dial_bench.h"

namespace zib::dialer {
namespace {

using pc::timer_ticks;
using testing::DialBench;
using testing::kMcr;
namespace mcr = test_support::mcr_value;
// Port 61h's gate of channel 2 and its speaker bit.
constexpr std::uint8_t kSpeakerBits = pc::SystemPort::kGate2 | pc::SystemPort::kSpeakerData;

// One tone measurement on a scripted CTS: 20 samples of channel 2 at 4003.97 Hz, later samples
// weighing more, 48 or more out of 101 is tone. 'H' is a sample that reads CTS high.
TEST(DetectLineTone, WeightedSamples) {
  struct Case {
    const char* name;
    std::string samples;
    bool tone;
  };
  const std::vector<Case> cases{
      {"all high", std::string(20, 'H'), true},
      {"none", std::string(20, '.'), false},
      {"the first half: 44", "HHHHHHHHHH..........", false},
      {"the second half: 57", "..........HHHHHHHHHH", true},
      {"exactly 48", ".HHH.........HHHHHH.", true},
      {"47", "HHHH..........HHHHH.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line::testing::LineBench b;
    b.m.com(1).write(kMcr, mcr::kListen);  // RTS: CTS carries the line
    bool tone = false;
    pc::Ticks start = 0;
    // Sample n falls half a period after the channel starts, then every period.
    b.line.audio = [&](double t) {
      double n = (t - pc::to_seconds(start) - pc::to_seconds(pc::pit_clocks(149))) /
                 pc::to_seconds(pc::pit_clocks(298));
      auto i = static_cast<long>(std::lround(n));
      return i >= 0 && i < 20 && c.samples[static_cast<std::size_t>(i)] == 'H' ? 1.0 : -1.0;
    };
    b.run_cli([&] {
      start = b.m.now();
      tone = detect_line_tone(b.m.cpu, b.st);
    });
    EXPECT_EQ(tone, c.tone);
  }
}

// The first dial after installation, of 21 with Retr. Dial 1 and a steady dial tone.
TEST(Dialling, FirstDialOf21TickByTick) {
  DialBench b;
  b.dial_at(10, "21");
  b.run_to_tick(10 + 140);
  using W = std::vector<std::pair<long, int>>;
  // The line let go at once; seized 21 ticks later; the dial tone confirmed on the 20th listening
  // tick (51 ticks after the seize); break, make, break, make; 20 ticks without action; break,
  // make, and the watch's 0Ah at once after the last make.
  EXPECT_EQ(b.mcr_writes(), (W{{1, mcr::kIdle},
                               {22, mcr::kListen},
                               {93, mcr::kIdle},
                               {94, mcr::kHeld},
                               {95, mcr::kIdle},
                               {96, mcr::kHeld},
                               {117, mcr::kIdle},
                               {118, mcr::kHeld},
                               {118, mcr::kListenEvents}}));
  auto listened = b.listening_ticks();
  ASSERT_GE(listened.size(), 21u);
  EXPECT_EQ(listened.front(), 73);
  EXPECT_EQ(listened[19], 92);
  EXPECT_EQ(b.tick_where_state_became(DialState::pulsing), 92);
  EXPECT_EQ(listened[20], 139) << "the watch's first listening tick";
  b.run_to_tick(10 + 200);
  EXPECT_EQ(b.line.last_dialled(), "21");
}

// Ring-back (about 18 ticks of tone, 73 silent) is never busy: the watch listens 1999 ticks, then
// the only attempt is over and the line let go.
TEST(Dialling, RingBackRunsTheWholeWatch) {
  DialBench b;
  b.dial_at(10, "21");
  b.run_to_tick(10 + 2150);
  auto listened = b.listening_ticks();
  ASSERT_EQ(listened.size(), 20u + 1999u);
  EXPECT_EQ(listened.back(), 139 + 1998);
  EXPECT_EQ(b.tick_where_state_became(DialState::prepare), 2138);
  EXPECT_EQ(b.mcr_writes().back(), (std::pair<long, int>{2139, mcr::kIdle}));
  EXPECT_EQ(b.st.dial_state, DialState::idle);
  EXPECT_EQ(b.line.dialled(), std::vector<std::string>{"21"});
}

TEST(Dialling, ZeroIsTenPulses) {
  DialBench b;
  b.dial_at(10, "05");
  b.run_to_tick(10 + 400);
  EXPECT_EQ(b.trains(), (std::vector<int>{10, 5}));
  EXPECT_EQ(b.line.last_dialled(), "05");
}

// 9W5 behind a branch exchange whose 9 gives a second dial tone. At the "W" the line goes from 09h
// to 02h, looped by RTS so that CTS carries the line: the exchange sees no break, and the wait
// hears the tone after its 20-tick pause.
TEST(Dialling, WaitsForTheSecondDialToneAfterNine) {
  DialBench b;
  phone::DialBehaviour outside;
  outside.outcome = phone::Outcome::dial_tone;
  b.line.set_number("9", outside);
  b.dial_at(10, "9W5");
  b.run_to_tick(10 + 400);
  EXPECT_EQ(b.trains(), (std::vector<int>{9, 5}));
  EXPECT_EQ(b.line.last_dialled(), "95");
  EXPECT_EQ(b.events(phone::EventKind::loop_opened), 14u) << "the pulses' breaks and no other";
  auto w = b.mcr_writes();
  // The ninth make (after the first of 9 at 93) and the 02h in the same tick.
  auto ninth = std::find(w.begin(), w.end(), std::pair<long, int>{93 + 17, mcr::kHeld});
  ASSERT_NE(ninth, w.end());
  EXPECT_EQ(*(ninth + 1), (std::pair<long, int>{110, mcr::kListen}));
  EXPECT_EQ(*(ninth + 2), (std::pair<long, int>{110 + 21 + 20, mcr::kIdle}))
      << "21 ticks of pause, 20 tone ticks";
}

// Without the second tone the wait gives up after 99 listening ticks and the attempt is over.
TEST(Dialling, WaitWithoutDialToneGivesUpAfter99Ticks) {
  DialBench b;
  b.dial_at(10, "9W5");
  b.run_to_tick(10 + 300);
  EXPECT_EQ(b.trains(), std::vector<int>{9});
  auto listened = b.listening_ticks();
  ASSERT_EQ(listened.size(), 20u + 99u);
  EXPECT_EQ(listened[20], 110 + 21);
  EXPECT_EQ(b.tick_where_state_became(DialState::prepare), 110 + 21 + 99);
  EXPECT_EQ(b.mcr_writes().back(), (std::pair<long, int>{110 + 21 + 100, mcr::kIdle}));
  EXPECT_EQ(b.st.dial_state, DialState::idle);
}

// Busy of 8 tone and 8 silent ticks: two whole bursts heard alike end the attempt; the line is let
// go and, with an attempt left, seized again 21 ticks later.
TEST(Dialling, BusyEndsTheAttemptAndRedials) {
  DialBench b;
  phone::DialBehaviour busy;
  busy.outcome = phone::Outcome::busy;
  busy.busy_on = busy.busy_off = timer_ticks(8);
  b.line.set_number("21", busy);
  b.st.settings.redial_setting = 2;
  b.dial_at(10, "21");
  b.run_to_tick(10 + 400);
  // The tone began during the pause after the last digit, so the watch's first listening tick
  // (139) may fall inside a burst and hear only its remainder, a burst of its own length. The tone
  // changes every 8 ticks at the same point of a tick.
  long first_on = -1;
  for (const auto& e : b.line.timeline())
    if (e.kind == phone::EventKind::tone_on && e.value == static_cast<int>(phone::ToneKind::busy)) {
      first_on = static_cast<long>(e.time / timer_ticks(1)) - b.start_tick;
      break;
    }
  ASSERT_GT(first_on, 118);
  ASSERT_LT(first_on, 139);
  // Bursts are heard from the tick after each tone_on, every 16 ticks; the first whole one is the
  // first to begin at or after the watch's first listening tick.
  long heard_first = first_on + 1;
  while (heard_first < 139) heard_first += 16;
  ASSERT_NE(heard_first, 139) << "the remainder would be a whole burst";
  long busy_tick = heard_first + 16 + 8;  // the silent tick after the second whole burst
  EXPECT_EQ(b.tick_where_state_became(DialState::prepare), busy_tick);
  auto w = b.mcr_writes();
  auto let_go = std::find(w.begin(), w.end(), std::pair<long, int>{busy_tick + 1, mcr::kIdle});
  ASSERT_NE(let_go, w.end());
  EXPECT_EQ(*(let_go + 1), (std::pair<long, int>{busy_tick + 22, mcr::kListen}));
  EXPECT_EQ(b.line.dialled(), (std::vector<std::string>{"21", "21"}));
}

// The busy rule over patterns of tone ticks heard in the watch of a number that gets silence ('T'
// tone, '.' none), from its first listening tick: the tick that ends the attempt, or -1.
TEST(Dialling, BusyRuleOverTonePatterns) {
  struct Case {
    const char* name;
    std::string pattern;
    long busy_at;
  };
  const std::vector<Case> cases{
      {"8 and 8", "TTTTTTTT........TTTTTTTT........", 24},
      {"one-tick bursts between equal ones", "TTTTTTTT..T..T..TTTTTTTT........", 24},
      {"9 and 9", "TTTTTTTTT....TTTTTTTTT....", 22},
      {"2 and 2", "TT..TT....", 6},
      {"8, 7 and 7", "TTTTTTTT....TTTTTTT....TTTTTTT....", 30},
      {"10 and 10 only clear the record", "TTTTTTTTTT....TTTTTTTTTT....TTTTTTTTTT....", -1},
      {"ring-back", std::string(18, 'T') + std::string(30, '.') + std::string(18, 'T') + std::string(30, '.'),
       -1},
      {"20 in a row start afresh", std::string(20, 'T') + "..TTTTTTTT..TTTTTTTT..", 40},
  };
  constexpr long kWatch = 139;  // the first listening tick of the watch after "21"
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialBench b;
    phone::DialBehaviour silent;
    silent.outcome = phone::Outcome::silence;
    b.line.set_number("21", silent);
    b.dial_at(10, "21");
    for (std::size_t i = 0; i < c.pattern.size();) {
      std::size_t j = c.pattern.find('.', i);
      if (j == std::string::npos) j = c.pattern.size();
      if (j > i) b.tone_over(kWatch + static_cast<long>(i), kWatch + static_cast<long>(j));
      i = c.pattern.find('T', j);
      if (i == std::string::npos) break;
    }
    b.run_to_tick(10 + kWatch + static_cast<long>(c.pattern.size()));
    long ended = b.tick_where_state_became(DialState::prepare);
    EXPECT_EQ(ended, c.busy_at < 0 ? -1 : kWatch + c.busy_at);
  }
}

// Retr. Dial on a line without dial tone: each attempt waits 79 listening ticks and lets the line
// go. The attempts are as many as the setting says, at most ten whatever config.zib holds; the
// stored setting is left as it is.
TEST(Dialling, AttemptsFollowRetrDial) {
  const std::vector<std::pair<int, int>> cases{{0, 0}, {1, 1}, {3, 3}, {10, 10}, {11, 10}, {255, 10}};
  for (auto [setting, attempts] : cases) {
    SCOPED_TRACE(setting);
    DialBench b;
    b.line.exchange().settings().dial_tone = false;
    b.st.settings.redial_setting = static_cast<std::uint8_t>(setting);
    b.dial_at(10, "21");
    b.run_to_tick(10 + 2 + 153 * 11);
    auto w = b.mcr_writes();
    long seizes = std::count_if(w.begin(), w.end(), [](auto& x) { return x.second == mcr::kListen; });
    EXPECT_EQ(seizes, attempts);
    EXPECT_EQ(b.st.dial_state, DialState::idle);
    EXPECT_EQ(b.st.settings.redial_setting, setting);
    EXPECT_TRUE(b.line.dialled().empty());
    if (attempts == 0) {
      EXPECT_EQ(w, (std::vector<std::pair<long, int>>{{1, mcr::kIdle}}));
      EXPECT_EQ(b.views[11].state_after, DialState::idle) << "over at the first step";
    }
    if (attempts == 1) {
      EXPECT_EQ(w,
                (std::vector<std::pair<long, int>>{{1, mcr::kIdle}, {22, mcr::kListen}, {153, mcr::kIdle}}));
      EXPECT_EQ(b.listening_ticks().size(), 79u);
    }
  }
}

// F10 in the middle of a pulse stops the dial at once; the next dial still begins every digit with
// a break.
TEST(Dialling, F10InAPulseStopsAtOnce) {
  DialBench b;
  b.dial_at(10, "21");
  b.release_at(10 + 93);  // just after the first break
  b.run_to_tick(10 + 150);
  EXPECT_EQ(b.st.dial_state, DialState::idle);
  EXPECT_EQ(b.m.com(1).mcr(), mcr::kIdle);
  EXPECT_FALSE(b.m.system_port.speaker_sounding());
  EXPECT_EQ(b.mcr_writes().back(), (std::pair<long, int>{93, mcr::kIdle})) << "the release's own 08h";
  EXPECT_EQ(b.st.pulse_phase, -1);
  b.dial_at(200, "3");
  b.run_to_tick(200 + 200);
  auto w = b.mcr_writes();
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[2], (std::pair<long, int>{93, mcr::kIdle}));
  EXPECT_EQ(w[3], (std::pair<long, int>{94, mcr::kHeld}));
  EXPECT_EQ(b.trains(), (std::vector<int>{3})) << "the first dial's break was never made";
  EXPECT_EQ(b.line.last_dialled(), "3");
}

// The handset taken up in a pause of the dial (the called party is to be talked to) changes DCD
// while the dialer reads no status; F10 then ends the dial. A call that rings later must still
// interrupt, be seized and received.
TEST(Dialling, RingAfterF10IsSeen) {
  DialBench b;
  b.dial_at(10, "21");
  b.m.scheduler.at(timer_ticks(10 + 100), [&] { b.line.lift_handset(); });
  b.release_at(10 + 110);
  b.m.scheduler.at(timer_ticks(10 + 150), [&] { b.line.replace_handset(); });
  b.run_to_tick(10 + 200);
  ASSERT_EQ(b.st.dial_state, DialState::idle);
  EXPECT_EQ(b.ring_and_receive(), "7654321");
}

// A dial whose last listening tick heard tone (a steady tone to the end of the watch): the
// speaker is silenced as the line is let go. The handset, taken up after the last listening tick,
// changes DCD when no status is read; the end of the dial reads it, so a later ring interrupts.
TEST(Dialling, DialEndLeavesSpeakerOffAndRingsHeard) {
  DialBench b;
  phone::DialBehaviour steady;
  steady.ringback_off = 0;  // one tone without end
  b.line.set_number("21", steady);
  b.dial_at(10, "21");
  b.m.scheduler.at(timer_ticks(10 + 2138) + timer_ticks(1) / 2, [&] { b.line.lift_handset(); });
  b.m.scheduler.at(timer_ticks(10 + 2160), [&] { b.line.replace_handset(); });
  b.run_to_tick(10 + 2137);
  ASSERT_TRUE(b.m.system_port.speaker_sounding()) << "the last listening tick heard tone";
  b.run_to_tick(10 + 2139);
  ASSERT_EQ(b.st.dial_state, DialState::idle);
  EXPECT_FALSE(b.m.system_port.speaker_sounding());
  EXPECT_EQ(b.m.system_port.port_b() & kSpeakerBits, 0);
  b.run_to_tick(10 + 2200);
  EXPECT_EQ(b.ring_and_receive(), "7654321");
}

// Only digits are pulsed and "W" waits; every other character is passed over, and a number without
// a digit is over at its first step with the line let go and nothing sent.
TEST(Dialling, OnlyDigitsArePulsed) {
  struct Case {
    std::string number, dialled;
    std::vector<int> trains;
  };
  const std::vector<Case> cases{
      {"2@1", "21", {2, 1}},
      {"^5", "5", {5}},
      {"1-2#", "12", {1, 2}},
      {"Unknown", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    DialBench b;
    b.dial_at(10, c.number);
    b.run_to_tick(10 + 250);
    EXPECT_EQ(b.trains(), c.trains);
    EXPECT_EQ(b.line.last_dialled(), c.dialled);
    if (c.dialled.empty()) {
      EXPECT_EQ(b.mcr_writes(), (std::vector<std::pair<long, int>>{{1, mcr::kIdle}}));
      EXPECT_EQ(b.st.dial_state, DialState::idle);
    }
  }
}

// A dial started while the line is held after an incoming call ends the hold: no hold step, no
// alert burst and no warble once the dial is over.
TEST(Dialling, StartEndsAHold) {
  DialBench b;
  b.st.line_held = 1;
  b.st.alert_phase = 0x18;  // the hold's warble ticks
  b.st.settings.redial_setting = 0;
  b.m.com(1).write(kMcr, mcr::kHeld);
  b.run_to_tick(9);
  ASSERT_TRUE(b.m.system_port.speaker_sounding());
  ASSERT_LT(b.st.line_hold_ticks, 1200);
  b.dial_at(10, "21");
  b.run_to_tick(10);
  EXPECT_EQ(b.st.line_held, 0);
  EXPECT_EQ(b.st.dcd_hold_ticks, 10);
  EXPECT_EQ(b.st.line_hold_ticks, 1200);
  EXPECT_EQ(b.st.dial_state, DialState::prepare);
  EXPECT_FALSE(b.m.system_port.speaker_sounding());
  b.run_to_tick(10 + 200);
  EXPECT_EQ(b.st.dial_state, DialState::idle);
  EXPECT_EQ(b.mcr_writes(), (std::vector<std::pair<long, int>>{{1, mcr::kIdle}}));
  EXPECT_EQ(b.m.com(1).mcr(), mcr::kIdle);
}

// The dial field is blanked and refilled by the next F4 while a dial runs: the dial goes on with
// the number it was started with.
TEST(Dialling, DialsItsOwnCopyOfTheNumber) {
  DialBench b;
  b.dial_at(10, "21");
  b.at_tick(10 + 94, [&] {
    b.st.dial_string.fill(' ');
    b.st.dial_string[0] = '5';
  });
  b.run_to_tick(10 + 250);
  EXPECT_EQ(b.line.last_dialled(), "21");
}

// A number of 20 characters has no space after it: it ends after its 20th character.
TEST(Dialling, TwentyCharacterNumberEndsAtTheBuffersEnd) {
  DialBench b;
  const std::string number(20, '1');
  b.dial_at(10, number);
  b.run_to_tick(10 + 93 + 20 * 22 + 100);
  EXPECT_EQ(b.trains(), std::vector<int>(20, 1));
  EXPECT_EQ(b.line.last_dialled(), number);
  auto w = b.mcr_writes();
  auto watch = std::find_if(w.begin(), w.end(), [](auto& x) { return x.second == mcr::kListenEvents; });
  ASSERT_NE(watch, w.end());
  EXPECT_EQ(*(watch - 1), (std::pair<long, int>{watch->first, mcr::kHeld})) << "right after the 20th make";
  EXPECT_EQ(b.st.dial_state, DialState::watch);
}

}  // namespace
}  // namespace zib::dialer
