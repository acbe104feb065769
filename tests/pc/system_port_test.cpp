// Ports 61h and 62h by machine class, and the speaker log behind port 61h.
#include "pc/system_port.h"

#include <gtest/gtest.h>

#include "pc/machine.h"

namespace zib::pc {
namespace {

// Reads port 61h in a tight loop for one timer tick, as ZIB's installer probe does, and counts the
// changes of bit 4.
int refresh_changes_in_one_tick(MachineClass mc) {
  Machine m({.machine_class = mc});
  int changes = 0;
  m.start([&] {
    Cpu& cpu = m.cpu;
    Ticks end = cpu.now() + timer_ticks(1);
    std::uint8_t last = cpu.in(SystemPort::kPortB)&SystemPort::kRefresh;
    while (cpu.now() < end) {
      std::uint8_t v = cpu.in(SystemPort::kPortB)&SystemPort::kRefresh;
      if (v != last) ++changes;
      last = v;
    }
  });
  m.run_for(timer_ticks(2));
  EXPECT_TRUE(m.foreground_done());
  return changes;
}

TEST(SystemPort, RefreshBitTogglesManyTimesPerTickOnAnAtOnly) {
  // 65536 clocks / 18 per refresh cycle: about 3640 changes per tick on an AT.
  EXPECT_GT(refresh_changes_in_one_tick(MachineClass::AT), 3000);
  EXPECT_EQ(refresh_changes_in_one_tick(MachineClass::XT), 0);
}

TEST(SystemPort, RefreshBitFollowsTimeNotTheNumberOfReads) {
  Machine m;
  m.run_until(pit_clocks(18 * 100));  // the start of a refresh half-cycle
  std::uint8_t first = m.ports.read(SystemPort::kPortB) & SystemPort::kRefresh;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m.ports.read(SystemPort::kPortB) & SystemPort::kRefresh, first);
  m.run_until(pit_clocks(18 * 100 + 17));
  EXPECT_EQ(m.ports.read(SystemPort::kPortB) & SystemPort::kRefresh, first);
  m.run_until(pit_clocks(18 * 101));  // 15.085 us later
  EXPECT_NE(m.ports.read(SystemPort::kPortB) & SystemPort::kRefresh, first);
}

TEST(SystemPort, XtReadsBackPortBAndShowsOut2OnPortC) {
  Machine m({.machine_class = MachineClass::XT});
  m.ports.write(SystemPort::kPortB, 0x4C);  // gate closed: OUT2 stands high
  EXPECT_EQ(m.ports.read(SystemPort::kPortB), 0x4C);
  EXPECT_EQ(m.ports.read(SystemPort::kPortC) & SystemPort::kOut2, SystemPort::kOut2);

  m.ports.write(Pit::kControlPort, 0xB6);
  m.ports.write(Pit::kChannel2Port, 0x2A);  // 298
  m.ports.write(Pit::kChannel2Port, 0x01);
  m.ports.write(SystemPort::kPortB, 0x4D);
  m.run_for(pit_clocks(200));  // in the low half
  EXPECT_EQ(m.ports.read(SystemPort::kPortB), 0x4D);
  EXPECT_EQ(m.ports.read(SystemPort::kPortC) & SystemPort::kOut2, 0);
}

TEST(SystemPort, AtShowsOut2OnPortBAndDoesNotDecodePortC) {
  Machine m;
  m.ports.write(SystemPort::kPortB, 0xC3);
  EXPECT_EQ(m.ports.read(SystemPort::kPortB) & 0xCF, 0x03) << "bits 0-3 read back, 6-7 clear";
  EXPECT_EQ(m.ports.read(SystemPort::kPortB) & SystemPort::kOut2, SystemPort::kOut2);
  EXPECT_EQ(m.ports.read(SystemPort::kPortC), 0xFF);
}

// The CPU's reads of ports 61h and 62h are answered from the value the system port keeps until its
// next change; each must equal what the port holds at that instant, through reprogramming of
// channel 2, gate changes and gaps of every length between the reads.
TEST(SystemPort, PolledReadsAreThePortsValueAtThatInstant) {
  struct Programming {
    std::uint8_t control;  // for channel 2
    std::uint16_t count;
  };
  const Programming programmings[] = {
      {0xB6, 298}, {0xB6, 2386}, {0xB6, 512}, {0xB6, 3}, {0xB6, 1}, {0xB4, 5}, {0xB0, 40}, {0xB6, 0},
  };
  for (MachineClass mc : {MachineClass::AT, MachineClass::XT}) {
    Machine m({.machine_class = mc});
    int mismatches = 0;
    std::uint64_t reads = 0;
    m.start([&] {
      Cpu& cpu = m.cpu;
      std::uint32_t rng = 12345;
      auto next = [&rng] { return rng = rng * 1664525u + 1013904223u; };
      for (const Programming& p : programmings) {
        cpu.out(Pit::kControlPort, p.control);
        cpu.out(Pit::kChannel2Port, static_cast<std::uint8_t>(p.count));
        cpu.out(Pit::kChannel2Port, static_cast<std::uint8_t>(p.count >> 8));
        for (int round = 0; round < 4; ++round) {
          cpu.out(SystemPort::kPortB, round == 2 ? 0x00 : SystemPort::kGate2);
          for (int i = 0; i < 3000; ++i) {
            std::uint32_t r = next();
            // Mostly back-to-back polls, now and then a gap of up to a few half-cycles.
            if (r % 16 == 0) cpu.spend((r >> 8) % pit_clocks(3000));
            for (std::uint16_t port : {SystemPort::kPortB, SystemPort::kPortC}) {
              std::uint8_t v = cpu.in(port);
              ++reads;
              if (v != m.ports.peek(port)) ++mismatches;
            }
          }
        }
      }
    });
    m.run_for(seconds(60));
    ASSERT_TRUE(m.foreground_done());
    EXPECT_EQ(reads, 2u * 3000 * 4 * std::size(programmings));
    EXPECT_EQ(mismatches, 0) << (mc == MachineClass::AT ? "AT" : "XT");
  }
}

TEST(Speaker, LogsEachChangeOfSoundWithTheChannelsFrequency) {
  Machine m;
  m.ports.write(Pit::kControlPort, 0xB6);
  m.ports.write(Pit::kChannel2Port, 0xE8);  // 1000: the dialer's tone
  m.ports.write(Pit::kChannel2Port, 0x03);
  m.run_until(milliseconds(10));
  m.ports.write(SystemPort::kPortB, SystemPort::kGate2 | SystemPort::kSpeakerData);
  m.run_until(milliseconds(20));
  m.ports.write(Pit::kChannel2Port, 0xD0);  // 1744 without a new control word: the count reloads
  m.ports.write(Pit::kChannel2Port, 0x06);
  m.run_until(milliseconds(30));
  m.ports.write(SystemPort::kPortB, SystemPort::kGate2);  // speaker bit off, gate stays open

  const auto& log = m.system_port.speaker_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].at, milliseconds(10));
  EXPECT_TRUE(log[0].sounding);
  EXPECT_NEAR(log[0].hz(), 1193.18, 0.01);
  EXPECT_EQ(log[1].at, milliseconds(20));
  EXPECT_NEAR(log[1].hz(), 684.16, 0.01);
  EXPECT_EQ(log[2].at, milliseconds(30));
  EXPECT_FALSE(log[2].sounding);
  EXPECT_FALSE(m.system_port.speaker_sounding());

  // Forgetting the past keeps the change in force at that instant and all that follow it.
  m.system_port.forget_speaker_before(milliseconds(5));
  EXPECT_EQ(log.size(), 3u) << "nothing was in force before the first change";
  m.system_port.forget_speaker_before(milliseconds(25));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].at, milliseconds(20));
  EXPECT_NEAR(log[0].hz(), 684.16, 0.01);
  m.system_port.forget_speaker_before(milliseconds(40));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].sounding);
}

TEST(Speaker, StaysSilentWithTheGateClosed) {
  Machine m;
  m.ports.write(Pit::kControlPort, 0xB6);
  m.ports.write(Pit::kChannel2Port, 0xE8);
  m.ports.write(Pit::kChannel2Port, 0x03);
  m.ports.write(SystemPort::kPortB, SystemPort::kSpeakerData);
  EXPECT_FALSE(m.system_port.speaker_sounding());
  EXPECT_TRUE(m.system_port.speaker_log().empty());
}

}  // namespace
}  // namespace zib::pc
