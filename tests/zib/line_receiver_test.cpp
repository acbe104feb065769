#include <gtest/gtest.h>

#include <string>

#include "support/mcr_values.h"
#include "support/zib_line_bench.h"
#include "zib/core/code_time.h"
#include "zib/line/number_receiver.h"

namespace zib::line {
namespace {

using testing::LineBench;

std::string number_of(core::ResidentState& st) {
  return std::string(st.received_number.begin(), st.received_number.end());
}

std::string padded(const std::string& s) {
  return s + std::string(50 - s.size(), ' ');
}

struct Reception {
  const char* name;
  const char* frames;
  const char* stored;  // "" for a failure
  const char* number;
  std::size_t frames_read;
  std::size_t bursts;
};

class NumberReceiver : public ::testing::TestWithParam<Reception> {};

// The exchange repeats C, 1, 7, 6, 5, 4, D, 3, 2: frame by frame through the detector.
TEST_P(NumberReceiver, WorkedExample) {
  const Reception& r = GetParam();
  LineBench b;
  b.st.line_held = 1;
  b.feed_frames(testing::frames(r.frames));
  bool ok = false;
  b.run_cli([&] { ok = receive_number(b.m.cpu, b.st); });
  std::string stored = r.stored;
  EXPECT_EQ(ok, !stored.empty());
  EXPECT_EQ(b.frames_begun, r.frames_read);
  EXPECT_EQ(b.tap.count(test_support::mcr_value::kToneHigh),
            r.bursts * 43);  // 43 high and 42 low writes per burst
  EXPECT_EQ(b.tap.count(test_support::mcr_value::kHeld), r.bursts * 42);
  EXPECT_EQ(b.tap.writes.back().value, test_support::mcr_value::kListen);
  if (ok) {
    EXPECT_EQ(std::string(b.st.symbol_buffer.begin(), b.st.symbol_buffer.begin() + stored.size()), stored);
    EXPECT_EQ(number_of(b.st), padded(r.number));
  } else {
    EXPECT_EQ(number_of(b.st), std::string(50, '\0')) << "a failure leaves the result alone";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberReceiver,
    ::testing::Values(
        Reception{"FromItsC", "C*4 1*4 7*4 6*4 5*4 4*4 D*4 3*4 2*4 C*4 1", "C17654D32C", "2334567", 41, 0},
        Reception{"EnteredAt5", "5*4 4*4 D*4 3*4 2*4 C*4 1*4 7*4 6*4 5*4 4*4 D*4 3*4 2*4 C*4 1",
                  "54D32C17654D32C", "2334567", 61, 0},
        Reception{"OneWrongFrame", "C*4 1*4 7*4 6*4 5 5 5 8 5 5 5 4*4 D*4 3*4 2*4 C*4 1", "C176554D32C",
                  "2334567", 44, 0},
        Reception{"UnreadableDigit", "C*4 1*4 7*4 6*4 5*4 ? 4 ? 9 ? D*4 3*4 2*4 C*4 1", "C1765?D32C",
                  "233?567", 42, 0},
        Reception{"FiveFramesPerSymbol", "5*5 4*5 D*5 3*5 2*5 C*5 1", "54D32C", "23345", 31, 0},
        // The fill test comes first: a completing C as the 20th symbol starts a new attempt, which
        // opens with a burst and reads the number again.
        Reception{"TwentiethSymbolRestarts",
                  "1*4 2*4 1*4 2*4 1*4 2*4 1*4 2*4 1*4 2*4 1*4 2*4 1*4 2*4 1*4 2*4 1*4 2*4 1*4 C*4 "
                  "1*4 7*4 6*4 5*4 4*4 D*4 3*4 2*4 C*4 1",
                  "17654D32C", "2334567", 117, 1},
        // 8 attempt starts at frame counts 0, 17, 42 ... 167; 7 of them read 17 frames.
        Reception{"Silence", "", "", "", 119, 6},
        // The frame check: the first digit's frames never confirmed (the 2 read as 2, 7, 2), the
        // first completing C holds seven characters after the earlier C; it would give 3345671.
        // The next round completes.
        Reception{"LostDigitWaitsForTheNextRound",
                  "C*4 1*4 7*4 6*4 5*4 4*4 D*4 3*4 2 7 2 C*4 1*4 7*4 6*4 5*4 4*4 D*4 3*4 2*4 C*4 1",
                  "C17654D3C17654D32C", "2334567", 76, 0},
        // A spurious 8 confirmed inside the 5: nine characters, which would give 2334585. The next
        // round fills the buffer; the attempt after it completes on the round after that.
        Reception{"ExtraSymbolWaitsForALaterRound",
                  "C*4 1*4 7*4 6*4 5 5 8 8 5 5 4*4 D*4 3*4 2*4 C*4 1*4 7*4 6*4 5*4 4*4 D*4 3*4 2*4 "
                  "C*4 1*4 7*4 6*4 5*4 4*4 D*4 3*4 2*4 C*4 1",
                  "C17654D32C", "2334567", 115, 1},
        // The last attempt starts at frame count 117 with a burst; the completing C's run begins
        // at 158 and goes on past the limit of 160: it ends normally and the number counts.
        Reception{"CompletingRunAcrossTheLimit", "?*89 C*3 1*3 7*3 6*3 5*3 4*3 D*3 3*3 2*3 C*8 1",
                  "?C17654D32C", "2334567", 125, 5}),
    [](const ::testing::TestParamInfo<Reception>& i) { return std::string(i.param.name); });

// A steady pair is one endless run: it ends at the frame limit instead of holding the machine with
// interrupts off for as long as the tone lasts.
TEST(NumberReceiverBounds, SteadyToneEndsAtTheFrameLimit) {
  LineBench b;
  b.st.line_held = 1;
  b.feed_frames(std::string(100000, '5'));
  bool ok = true;
  pc::Ticks took = 0;
  b.run_cli([&] {
    pc::Ticks t0 = b.m.cpu.now();
    ok = receive_number(b.m.cpu, b.st);
    took = b.m.cpu.now() - t0;
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(b.frames_begun, 160u);
  EXPECT_LT(took, pc::seconds(2));
}

TEST(NumberReceiverBounds, DeadSamplingClockFailsAtOnce) {
  LineBench b;
  b.st.line_held = 1;
  b.st.timer_out_port = 0x62;  // reads FFh on an AT: no edge ever
  bool ok = true;
  pc::Ticks took = 0;
  b.run_cli([&] {
    pc::Ticks t0 = b.m.cpu.now();
    ok = receive_number(b.m.cpu, b.st);
    took = b.m.cpu.now() - t0;
  });
  EXPECT_FALSE(ok);
  EXPECT_LT(took, pc::milliseconds(50));
}

struct Decode {
  const char* stored;
  const char* number;
};

class NumberDecode : public ::testing::TestWithParam<Decode> {};

TEST_P(NumberDecode, WalksBackFromTheCompletingC) {
  core::ResidentState st;
  std::string s = GetParam().stored;
  decode_number(st, std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  EXPECT_EQ(number_of(st), padded(GetParam().number));
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberDecode,
                         ::testing::Values(Decode{"C17654D32C", "2334567"},    // D repeats the digit after it
                                           Decode{"C1234567890C", "0987654"},  // cut to seven
                                           Decode{"C4C", "4"},                 // padded with spaces
                                           // A "D" with nothing after it: a digit not received.
                                           Decode{"C17DC", "?71"}, Decode{"1DDC", "?1"}));

// ZIB's own work where the line sees it, on each machine class, read off the port accesses to the
// master tick: from the MCR write that starts a frame to the first write to the PIT, the frame's
// setup; from the last sample of a silent frame (its MSR read) to the next frame's MCR write, the
// low sample's work, the detector's closing steps and the receiver's step for the frame, and then
// the write's own access.
class ChargedCycles : public ::testing::TestWithParam<pc::MachineClass> {};

TEST_P(ChargedCycles, ShowInTheFramesPeriod) {
  namespace code_time = core::code_time;
  LineBench b(GetParam());
  b.st.line_held = 1;
  std::vector<pc::Cpu::PortAccess> trace;
  b.m.cpu.on_port_access([&](const pc::Cpu::PortAccess& a) {
    if (trace.size() < 20000) trace.push_back(a);  // three frames and more
  });
  b.run_cli([&] { receive_number(b.m.cpu, b.st); });
  const pc::Cpu& cpu = b.m.cpu;
  const pc::Ticks access = pc::Cpu::costs_for(GetParam()).port_access;
  std::vector<std::size_t> frames;  // the MCR writes of 02h
  for (std::size_t i = 0; i < trace.size(); ++i)
    if (trace[i].write && trace[i].port == b.st.mcr_port &&
        trace[i].value == test_support::mcr_value::kListen)
      frames.push_back(i);
  ASSERT_GE(frames.size(), 3u);
  for (std::size_t f = 1; f < 3; ++f) {
    const pc::Cpu::PortAccess& start = trace[frames[f]];
    const pc::Cpu::PortAccess& pit = trace[frames[f] + 1];
    ASSERT_EQ(pit.port, core::port::kPitControl);
    EXPECT_EQ(pit.at - start.at, cpu.ticks_for(code_time::kFrameSetup) + access);
    const pc::Cpu::PortAccess& last_sample = trace[frames[f] - 1];
    ASSERT_EQ(last_sample.port, b.st.msr_port);
    EXPECT_EQ(start.at - last_sample.at, cpu.ticks_for(code_time::kMfSampleLow) +
                                             cpu.ticks_for(code_time::kFrameClose) +
                                             cpu.ticks_for(code_time::kReceiverFrame) + access);
  }
  // What the closing steps take: 359 us on the XT, 104 us on the AT.
  EXPECT_NEAR(pc::to_seconds(cpu.ticks_for(code_time::kFrameClose)) * 1e6,
              GetParam() == pc::MachineClass::XT ? 359.1 : 104.4, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Classes, ChargedCycles,
                         ::testing::Values(pc::MachineClass::AT, pc::MachineClass::XT),
                         [](const auto& info) { return info.param == pc::MachineClass::AT ? "AT" : "XT"; });

}  // namespace
}  // namespace zib::line
