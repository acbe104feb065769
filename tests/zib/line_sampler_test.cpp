#include <gtest/gtest.h>

#include "pc/system_port.h"
#include "support/mcr_values.h"
#include "support/zib_line_bench.h"
#include "zib/core/number_queue.h"
#include "zib/line/adapter.h"
#include "zib/line/tone_sampler.h"

namespace zib::line {
namespace {

using testing::LineBench;

class ToneSampler : public ::testing::TestWithParam<pc::MachineClass> {};

// Samples fall half a period after programming and then one period apart, to within a poll.
TEST_P(ToneSampler, SamplesFollowTheFallingEdges) {
  LineBench b(GetParam());
  const pc::Ticks poll = pc::Cpu::costs_for(GetParam()).port_access;
  std::vector<pc::Ticks> at;
  pc::Ticks start = 0;
  b.run_cli([&] {
    start = b.m.cpu.now();
    start_channel2(b.m.cpu, divisor::kSampling);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(wait_edge_sample(b.m.cpu, b.st, b.st.msr_port).has_value());
      at.push_back(b.m.cpu.now());
    }
  });
  ASSERT_EQ(at.size(), 4u);
  // The count is loaded a few accesses into start_channel2; the first edge is 149 clocks later.
  pc::Ticks first = at[0] - start;
  EXPECT_GE(first, pc::pit_clocks(149));
  EXPECT_LE(first, pc::pit_clocks(149) + 12 * poll);
  for (int i = 1; i < 4; ++i)
    EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), pc::pit_clocks(298), 2.0 * poll);
}

INSTANTIATE_TEST_SUITE_P(Classes, ToneSampler, ::testing::Values(pc::MachineClass::AT, pc::MachineClass::XT));

TEST(ToneSamplerEdge, EnteredWhileLowWaitsForTheNextFallingEdge) {
  LineBench b;
  pc::Ticks programmed = 0, low_seen = 0, sampled = 0;
  b.run_cli([&] {
    start_channel2(b.m.cpu, divisor::kSampling);
    programmed = b.m.cpu.now();
    while (b.m.cpu.in(0x61) & core::system_bit::kOut2) {
    }
    low_seen = b.m.cpu.now();
    ASSERT_TRUE(wait_edge_sample(b.m.cpu, b.st, b.st.msr_port).has_value());
    sampled = b.m.cpu.now();
  });
  EXPECT_LT(low_seen - programmed, pc::pit_clocks(160));
  // Not the edge just passed: the one a full period later.
  EXPECT_GE(sampled - low_seen, pc::pit_clocks(290));
}

TEST(ToneSamplerEdge, SampleIsCtsWhileListening) {
  LineBench b;
  b.line.audio = [](double) { return 1.0; };
  std::vector<bool> got;
  b.run_cli([&] {
    start_channel2(b.m.cpu, divisor::kSampling);
    got.push_back(*wait_edge_sample(b.m.cpu, b.st, b.st.msr_port));  // RTS off: CTS low
    b.m.cpu.out(b.st.mcr_port, mcr_value::kListen);
    got.push_back(*wait_edge_sample(b.m.cpu, b.st, b.st.msr_port));
  });
  EXPECT_EQ(got, (std::vector<bool>{false, true}));
}

// With channel 2's gate shut its output stands high; on an AT the XT's port 62h reads FFh. Either
// way no edge comes, and the wait and the burst end instead of hanging with interrupts off.
TEST(ToneSamplerEdge, StoppedChannelEndsTheWait) {
  LineBench b;
  std::optional<bool> sample = true;
  pc::Ticks took = 0;
  b.run_cli([&] {
    start_channel2(b.m.cpu, divisor::kSampling);
    b.m.cpu.out(0x61, 0);  // gate shut
    pc::Ticks t0 = b.m.cpu.now();
    sample = wait_edge_sample(b.m.cpu, b.st, b.st.msr_port);
    took = b.m.cpu.now() - t0;
  });
  EXPECT_FALSE(sample.has_value());
  EXPECT_LT(took, pc::milliseconds(20));
}

TEST(ToneSamplerEdge, WrongReadBackPortEndsTheWaitAndTheBurst) {
  LineBench b;
  b.st.timer_out_port = 0x62;  // not decoded on an AT
  b.st.line_held = 1;
  std::optional<bool> sample = true;
  bool burst = true;
  pc::Ticks took = 0;
  b.run_cli([&] {
    pc::Ticks t0 = b.m.cpu.now();
    sample = wait_edge_sample(b.m.cpu, b.st, b.st.msr_port);
    burst = send_request_tone(b.m.cpu, b.st);
    took = b.m.cpu.now() - t0;
  });
  EXPECT_FALSE(sample.has_value());
  EXPECT_FALSE(burst);
  EXPECT_LT(took, pc::milliseconds(40));
  EXPECT_EQ(b.tap.values(), std::vector<std::uint8_t>{test_support::mcr_value::kToneHigh});
}

TEST(RequestTone, EightyFiveWritesAlternatingAndEndingWithRtsOn) {
  for (std::uint8_t held : {std::uint8_t{0}, std::uint8_t{1}}) {
    LineBench b;
    b.st.line_held = held;
    bool ok = false;
    b.run_cli([&] { ok = send_request_tone(b.m.cpu, b.st); });
    EXPECT_TRUE(ok);
    auto v = b.tap.values();
    ASSERT_EQ(v.size(), 85u);
    namespace mcr = test_support::mcr_value;
    const std::uint8_t high = held ? mcr::kToneHigh : mcr::kListenEvents,
                       low = held ? mcr::kHeld : mcr::kIdle;
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], i % 2 ? low : high) << i;
    // 84 half-periods of 1193 clocks between the first and the last write.
    double span = static_cast<double>(b.tap.writes.back().at - b.tap.writes.front().at);
    EXPECT_NEAR(span, pc::pit_clocks(84 * 1193), pc::pit_clocks(1193) * 0.05);
    EXPECT_EQ(b.line.rts(), true);
    EXPECT_EQ(b.line.dtr(), held == 1);
  }
}

TEST(StartChannel2, LeavesTheSpeakerBitAsItWas) {
  for (bool speaker : {false, true}) {
    LineBench b;
    b.run_cli([&] {
      b.m.cpu.out(pc::SystemPort::kPortB, speaker ? core::system_bit::kSpeaker : 0);
      start_channel2(b.m.cpu, divisor::kRequest);
    });
    EXPECT_EQ(b.m.system_port.speaker_sounding(), speaker);
    constexpr std::uint8_t kSpeakerBits = pc::SystemPort::kGate2 | pc::SystemPort::kSpeakerData;
    EXPECT_EQ(b.m.system_port.port_b() & kSpeakerBits, speaker ? kSpeakerBits : pc::SystemPort::kGate2);
    if (speaker) {
      EXPECT_EQ(b.m.system_port.speaker_divisor(), 2386u);
    }
  }
}

// A slot keeps a number's 8 characters; what a pop gives is those and spaces. A full queue keeps
// what waits and counts what it refuses, until the call-record task takes the count.
TEST(NumberQueue, OldestFirstAndAFullQueueKeepsWhatWaitsAndCountsTheRest) {
  constexpr std::size_t kSize = core::ResidentState::kNumberQueueSize;
  core::ResidentState st;
  std::array<std::uint8_t, 50> n{}, out{};
  for (std::size_t i = 1; i <= kSize + 3; ++i) {
    n.fill(static_cast<std::uint8_t>(i));
    EXPECT_EQ(core::push_number(st, n), i <= kSize) << i;
  }
  EXPECT_EQ(st.number_pending, 1);
  EXPECT_EQ(st.numbers_refused, 3);
  for (std::size_t i = 1; i <= kSize; ++i) {
    ASSERT_TRUE(core::pop_number(st, out));
    EXPECT_EQ(out[0], i);
    EXPECT_EQ(out[7], i);
    EXPECT_EQ(out[8], ' ');
    EXPECT_EQ(out[49], ' ');
  }
  EXPECT_FALSE(core::pop_number(st, out));
  EXPECT_EQ(core::take_refused_count(st), 3);
  EXPECT_EQ(core::take_refused_count(st), 0);
  // The ring wraps.
  n.fill(9);
  EXPECT_TRUE(core::push_number(st, n));
  ASSERT_TRUE(core::pop_number(st, out));
  EXPECT_EQ(out[0], 9);
  // The count stops at its largest.
  st.numbers_refused = 0xFFFE;
  st.number_queue_count = static_cast<std::uint8_t>(kSize);
  core::push_number(st, n);
  core::push_number(st, n);
  EXPECT_EQ(st.numbers_refused, 0xFFFF);
}

}  // namespace
}  // namespace zib::line
