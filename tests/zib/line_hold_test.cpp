#include "zib/line/line_hold.h"

#include <gtest/gtest.h>

#include "pc/system_port.h"
#include "support/mcr_values.h"
#include "support/zib_line_bench.h"

namespace zib::line {
namespace {

using testing::LineBench;

struct Held : ::testing::Test {
  Held() {
    b.install();
    b.st.line_held = 1;
    b.m.com(1).write(LineBench::kBase + 4, test_support::mcr_value::kHeld);
  }
  // Runs until the hold has been released, or `ticks` held ticks; returns the tick of the release.
  int run_hold(int ticks) {
    b.before_hold = [this, user = b.before_hold](int k) {
      if (user) user(k);
      last_started = k;
    };
    for (int i = 0; i < ticks && b.st.line_held; ++i) b.m.run_for(pc::timer_ticks(1));
    return b.st.line_held ? 0 : last_started;
  }
  LineBench b;
  int last_started = 0;
};

TEST_F(Held, TenTicksOfDcdInAllReleaseTheLine) {
  std::uint8_t dcd_left_at_6 = 0;
  std::uint16_t hold_left_at_6 = 0;
  b.before_hold = [&](int k) {
    b.line.dcd = k <= 5 || k >= 21;
    if (k == 6) {
      dcd_left_at_6 = b.st.dcd_hold_ticks;
      hold_left_at_6 = b.st.line_hold_ticks;
    }
  };
  EXPECT_EQ(run_hold(40), 25);
  EXPECT_EQ(dcd_left_at_6, 5);
  EXPECT_EQ(hold_left_at_6, 1195) << "DCD ticks count the hold down too";
}

TEST_F(Held, NoDcdReleasesOnThe1200thTick) {
  b.st.settings.option_flags = 0;
  EXPECT_EQ(run_hold(1300), 1200);
}

TEST_F(Held, ReleaseLeavesTheLineAndSpeakerIdleAndTheCountersReset) {
  b.line.dcd = true;
  EXPECT_EQ(run_hold(20), 10);
  EXPECT_EQ(b.m.com(1).mcr(), test_support::mcr_value::kIdle);
  EXPECT_EQ(b.tap.writes.back().value, test_support::mcr_value::kIdle);
  EXPECT_EQ(b.m.system_port.port_b() & (pc::SystemPort::kGate2 | pc::SystemPort::kSpeakerData), 0);
  EXPECT_FALSE(b.m.system_port.speaker_sounding());
  EXPECT_EQ(b.st.dcd_hold_ticks, 10);
  EXPECT_EQ(b.st.line_hold_ticks, 1200);
  EXPECT_EQ(b.st.line_held, 0);
  EXPECT_EQ(b.st.dial_state, core::DialState::idle);
}

// The first tick of a hold after installation is a burst tick, the 33rd a warble tick.
TEST_F(Held, BurstTicksThenWarbleTicks) {
  b.st.line_hold_ticks = 60000;
  std::size_t writes_before_2 = 0;
  b.before_hold = [&](int k) {
    if (k == 2) writes_before_2 = b.tap.writes.size();
  };
  run_hold(35);
  b.m.run_for(pc::milliseconds(10));  // to the end of tick 35's step
  ASSERT_EQ(b.held_ticks, 35);
  // Tick 1: 60 falling edges of the 2330 Hz clock switching RTS, then 09h.
  ASSERT_EQ(writes_before_2, 61u);
  for (std::size_t i = 0; i < 60; ++i)
    EXPECT_EQ(b.tap.writes[i].value,
              i % 2 ? test_support::mcr_value::kToneHigh : test_support::mcr_value::kHeld)
        << i;
  EXPECT_EQ(b.tap.writes[60].value, test_support::mcr_value::kHeld);
  double span = static_cast<double>(b.tap.writes[59].at - b.tap.writes[0].at);
  EXPECT_NEAR(span, pc::pit_clocks(59 * 512), pc::pit_clocks(10));
  // Ticks 33, 34, 35: the warble's two notes in turn, speaker on.
  std::vector<std::uint32_t> notes;
  for (auto& c : b.m.system_port.speaker_log())
    if (c.sounding) notes.push_back(c.divisor);
  EXPECT_EQ(notes, (std::vector<std::uint32_t>{1744, 1600, 1744}));
  EXPECT_EQ(b.st.alert_phase, 0xFF - 34);
}

TEST_F(Held, SoundOffKeepsTheWarbleTicksSilent) {
  b.st.settings.option_flags = core::option::kFilter | core::option::kShowWindow | core::option::kAutolift;
  b.st.line_hold_ticks = 60000;
  run_hold(64);
  for (auto& c : b.m.system_port.speaker_log()) EXPECT_FALSE(c.sounding);
  // Ticks 33-64 wrote nothing to the line: 32 bursts of 61 writes.
  EXPECT_EQ(b.tap.writes.size(), 32u * 61u);
}

// A hold step entered with interrupts enabled (after a deferred task) keeps them off for its
// burst: the tick that falls due meanwhile waits and does not run a hold step on top of it.
TEST_F(Held, NoHoldStepNestsOnTopOfABurst) {
  b.st.line_hold_ticks = 60000;
  int depth = 0, nested = 0;
  bool enabled_after = false;
  b.before_hold = [&](int) { nested += depth; };
  b.m.start([&] {
    b.m.cpu.sti();
    while (b.m.cpu.now() < pc::timer_ticks(3) - pc::milliseconds(10)) b.m.cpu.spend(pc::microseconds(100));
    ++depth;
    hold_tick(b.m.cpu, b.st);
    --depth;
    enabled_after = b.m.cpu.interrupts_enabled();
  });
  b.m.run_until(pc::timer_ticks(4) - pc::milliseconds(1));
  ASSERT_TRUE(b.m.foreground_done());
  EXPECT_EQ(nested, 0);
  EXPECT_TRUE(enabled_after);
  EXPECT_EQ(b.held_ticks, 3) << "the held-off tick 3 still ran, after the burst";
}

}  // namespace
}  // namespace zib::line
