#include "zib/line/line_event.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mcr_values.h"
#include "support/zib_line_bench.h"
#include "zib/core/number_queue.h"

namespace zib::line {
namespace {

using testing::LineBench;

constexpr std::uint8_t kAutoliftOff =
    core::option::kSound | core::option::kFilter | core::option::kShowWindow;

std::string number_text(std::span<const std::uint8_t> b, std::size_t n = 8) {
  return std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

struct Ringing : ::testing::Test {
  Ringing() { b.install(); }
  // Runs until t plus the longest reception (silent line: about 1.7 s) and a margin.
  void settle(pc::Ticks t) { b.m.run_until(t + pc::seconds(2)); }
  LineBench b;
};

TEST_F(Ringing, DcdChangeAmongTheFirst19RestartsTheCount) {
  pc::Ticks t = b.ring(pc::milliseconds(10), 18);
  b.dcd_at(t, true);  // 19th event
  b.ring(t + pc::milliseconds(5), 3);
  settle(t);
  EXPECT_EQ(b.st.ring_edge_count, 3);
  EXPECT_EQ(b.st.line_held, 0);
  EXPECT_EQ(b.serial_interrupts, 22);
}

TEST_F(Ringing, DcdHighAtThe20thSeizesAtOnceWithoutTheCountdown) {
  b.st.multitasker_active = 1;
  std::vector<std::uint16_t> int15;
  b.m.cpu.set_vector(0x15,
                     b.m.cpu.define_code({0x1000, 0x300}, [&](pc::Registers& r) { int15.push_back(r.ax); }));
  pc::Ticks t = b.ring(pc::milliseconds(10), 19);
  b.dcd_at(t, true);
  settle(t);
  EXPECT_EQ(b.st.line_held, 1);
  EXPECT_EQ(b.st.autolift_countdown, 4);
  EXPECT_EQ(b.st.ring_edge_count, 0);
  EXPECT_EQ(b.tap.count(test_support::mcr_value::kSeize), 0u) << "the set has looped the line already";
  // Silent line: the reception fails and the failure text is what the call record gets.
  EXPECT_EQ(b.st.number_pending, 1);
  EXPECT_EQ(number_text(b.st.received_number), "Unknown ");
  std::array<std::uint8_t, 50> queued{};
  ASSERT_TRUE(core::pop_number(b.st, queued));
  EXPECT_EQ(number_text(queued), "Unknown ");
  EXPECT_EQ(int15, (std::vector<std::uint16_t>{0x101B, 0x101C}));
  // Re-armed held: 00h then 09h right after the last frame's 02h.
  auto v = b.tap.values();
  auto last_frame = std::find(v.rbegin(), v.rend(), test_support::mcr_value::kListen).base();
  ASSERT_GE(v.end() - last_frame, 2);
  EXPECT_EQ(last_frame[0], test_support::mcr_value::kAllOff);
  EXPECT_EQ(last_frame[1], test_support::mcr_value::kHeld);
}

TEST_F(Ringing, AutoliftOffOnlyCounts) {
  b.st.settings.option_flags = kAutoliftOff;
  pc::Ticks t = b.ring(pc::milliseconds(10), 40);
  settle(t);
  EXPECT_EQ(b.st.ring_edge_count, 40);
  EXPECT_EQ(b.st.line_held, 0);
  EXPECT_EQ(b.st.autolift_countdown, 4);
  EXPECT_EQ(b.tap.count(test_support::mcr_value::kAllOff), 40u);
  EXPECT_EQ(b.tap.count(test_support::mcr_value::kIdle), 40u);
  EXPECT_EQ(b.tap.writes.size(), 80u);
}

// After installation the countdown of 4 seizes at the 23rd event; with Ring count 0 the reload is
// 1, so the next call is seized at its 20th.
TEST_F(Ringing, AutoliftSeizesAtThe23rdThenAtThe20thWithRingSetting0) {
  b.st.settings.ring_setting = 0;
  pc::Ticks t = b.ring(pc::milliseconds(10), 22);
  settle(t);
  EXPECT_EQ(b.st.line_held, 0);
  EXPECT_EQ(b.st.autolift_countdown, 1);
  t = b.ring(b.m.now(), 1);
  settle(t);
  EXPECT_EQ(b.st.line_held, 1);
  EXPECT_EQ(b.tap.count(test_support::mcr_value::kSeize), 1u);
  EXPECT_EQ(b.st.autolift_countdown, 1);
  EXPECT_EQ(b.st.number_pending, 1);

  // The hold times out at the next tick, the gap is forgotten, a second call.
  b.st.line_hold_ticks = 1;
  b.m.run_until(b.m.now() + pc::timer_ticks(100));
  ASSERT_EQ(b.st.line_held, 0);
  t = b.ring(b.m.now(), 19);
  settle(t);
  EXPECT_EQ(b.st.line_held, 0);
  t = b.ring(b.m.now(), 1);
  settle(t);
  EXPECT_EQ(b.st.line_held, 1);
  EXPECT_EQ(b.tap.count(test_support::mcr_value::kSeize), 2u);
}

// The gap is counted in ticks: 89 ticks between two events keep the sequence, 90 forget it.
TEST_F(Ringing, GapOf89TicksKeepsTheSequenceAnd90ClearsIt) {
  for (int gap : {89, 90}) {
    LineBench c;
    c.install();
    c.st.settings.option_flags = kAutoliftOff;
    const pc::Ticks after_tick = pc::milliseconds(1);
    c.ring(pc::timer_ticks(10) + after_tick, 19);  // the last one between ticks 11 and 12
    c.dsr_edge_at(pc::timer_ticks(10 + static_cast<pc::Ticks>(gap)) + pc::milliseconds(100));
    c.m.run_until(pc::timer_ticks(10 + static_cast<pc::Ticks>(gap)) + pc::milliseconds(200));
    EXPECT_EQ(c.st.ring_edge_count, gap == 89 ? 20 : 1) << gap;
  }
}

TEST_F(Ringing, EventsWhileHeldMuteTheInterruptAndCountNothing) {
  b.st.line_held = 1;
  b.st.line_hold_ticks = 60000;  // the hold step runs but does not release in this test
  b.st.settings.option_flags = 0;
  pc::Ticks t = b.ring(pc::milliseconds(10), 5);
  b.m.run_until(t + pc::milliseconds(1));
  EXPECT_EQ(b.st.ring_edge_count, 0);
  EXPECT_EQ(b.serial_interrupts, 1) << "OUT2 off: the later edges stay in the UART";
  EXPECT_EQ(b.tap.values(), std::vector<std::uint8_t>{test_support::mcr_value::kHeldMuted});
  EXPECT_EQ(b.m.com(1).mcr(), test_support::mcr_value::kHeldMuted);
}

TEST_F(Ringing, EventsWhileDiallingAreOnlyAcknowledged) {
  b.st.dial_state = core::DialState::tone_wait;
  pc::Ticks t = b.ring(pc::milliseconds(10), 3);
  b.m.run_until(t + pc::milliseconds(1));
  EXPECT_EQ(b.serial_interrupts, 1) << "the status register is not read, so its change bits stay";
  EXPECT_NE(b.m.com(1).peek(LineBench::kBase + 6) & pc::msr::kDeltas, 0);
  EXPECT_EQ(b.st.ring_edge_count, 0);
  EXPECT_EQ(b.st.ring_gap_ticks, 90);
  EXPECT_TRUE(b.tap.writes.empty());
  EXPECT_EQ(b.m.pic.isr(), 0) << "acknowledged at the PIC";
}

// A steady tone pair on the line once seized: the reception gives up at its frame limit, the
// handler returns and the timer ticks again.
TEST_F(Ringing, SteadyToneNoLongerHangsTheMachine) {
  b.feed_frames(std::string(100000, '6'));
  pc::Ticks t = b.ring(pc::milliseconds(10), 19);
  b.dcd_at(t, true);
  b.m.run_until(pc::seconds(5));
  EXPECT_EQ(b.st.number_pending, 1);
  EXPECT_EQ(number_text(b.st.received_number), "Unknown ");
  EXPECT_EQ(b.frames_begun, 160u);
  // 5 s is 91 ticks; the reception held off about 30 of them, of which one waited and was served.
  EXPECT_GT(b.m.bios.tick_count(), 55u);
}

// Two calls before the call-record task runs: both numbers wait, oldest first.
TEST_F(Ringing, ASecondCallWhileTheFirstIsPendingIsKept) {
  b.feed_frames(testing::frames("C*4 1*4 7*4 6*4 5*4 4*4 D*4 3*4 2*4 C*4 1"));
  pc::Ticks t = b.ring(pc::milliseconds(10), 19);
  b.dcd_at(t, true);  // answered at the set; the hold lets go after 10 ticks
  b.m.run_until(t + pc::seconds(1.5));
  ASSERT_EQ(b.st.line_held, 0);
  EXPECT_EQ(number_text(b.st.received_number), "2334567 ");
  // Hung up; the next call is seized by Autolift (countdown 4) before anything took the first.
  b.dcd_at(b.m.now() + pc::milliseconds(1), false);
  b.feed_frames("");
  t = b.ring(b.m.now() + pc::timer_ticks(100), 23);
  settle(t);
  ASSERT_EQ(b.st.line_held, 1);
  EXPECT_EQ(b.st.number_pending, 1);
  std::array<std::uint8_t, 50> out{};
  ASSERT_TRUE(core::pop_number(b.st, out));
  EXPECT_EQ(number_text(out), "2334567 ");
  ASSERT_TRUE(core::pop_number(b.st, out));
  EXPECT_EQ(number_text(out), "Unknown ");
  EXPECT_FALSE(core::pop_number(b.st, out));
}

}  // namespace
}  // namespace zib::line
