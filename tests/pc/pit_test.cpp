// PIT channel 2 as ZIB's clock: the edge times it polls for, read back where ZIB reads them (port
// 61h bit 5 on an AT, port 62h bit 5 on an XT).
#include "pc/pit.h"

#include <gtest/gtest.h>

#include "pc/machine.h"

namespace zib::pc {
namespace {

constexpr std::uint8_t kChannel2Mode3Word = 0xB6;  // channel 2, LSB then MSB, mode 3, binary

struct EdgeCase {
  MachineClass machine_class;
  std::uint32_t divisor;
  Ticks high_clocks;  // from the count load to the first falling edge
  Ticks low_clocks;   // from there to the next rising edge
};

class Channel2Edges : public testing::TestWithParam<EdgeCase> {
 protected:
  Channel2Edges() : m_({.machine_class = GetParam().machine_class}) {}

  std::uint16_t out_port() const {
    return GetParam().machine_class == MachineClass::AT ? SystemPort::kPortB : SystemPort::kPortC;
  }
  bool out2() { return m_.ports.peek(out_port()) & SystemPort::kOut2; }

  // Programs channel 2 as ZIB's start_channel2 does, the gate already open, at a PIT clock boundary.
  Ticks program(std::uint32_t divisor) {
    m_.run_until(pit_clocks(1000));
    m_.ports.write(SystemPort::kPortB, SystemPort::kGate2);
    m_.ports.write(Pit::kControlPort, kChannel2Mode3Word);
    m_.ports.write(Pit::kChannel2Port, static_cast<std::uint8_t>(divisor));
    m_.ports.write(Pit::kChannel2Port, static_cast<std::uint8_t>(divisor >> 8));
    return m_.now();
  }

  Machine m_;
};

TEST_P(Channel2Edges, FallsHalfAPeriodAfterTheCountAndRisesAtThePeriod) {
  const EdgeCase& c = GetParam();
  Ticks loaded = program(c.divisor);
  ASSERT_EQ(loaded % kTicksPerPitClock, 0u);
  ASSERT_TRUE(out2());

  m_.run_until(loaded + pit_clocks(c.high_clocks) - 1);
  EXPECT_TRUE(out2()) << "fell early";
  m_.run_until(loaded + pit_clocks(c.high_clocks));
  EXPECT_FALSE(out2()) << "first falling edge late";
  m_.run_until(loaded + pit_clocks(c.high_clocks + c.low_clocks) - 1);
  EXPECT_FALSE(out2()) << "rose early";
  m_.run_until(loaded + pit_clocks(c.high_clocks + c.low_clocks));
  EXPECT_TRUE(out2()) << "rising edge late";
  // And again one period later: the wave repeats without drift.
  m_.run_until(loaded + pit_clocks(2 * c.high_clocks + c.low_clocks));
  EXPECT_FALSE(out2());
}

INSTANTIATE_TEST_SUITE_P(
    Divisors, Channel2Edges,
    testing::Values(EdgeCase{MachineClass::AT, 298, 149, 149}, EdgeCase{MachineClass::XT, 298, 149, 149},
                    EdgeCase{MachineClass::AT, 2386, 1193, 1193},
                    EdgeCase{MachineClass::XT, 2386, 1193, 1193}, EdgeCase{MachineClass::AT, 512, 256, 256},
                    EdgeCase{MachineClass::XT, 1744, 872, 872}, EdgeCase{MachineClass::AT, 1001, 501, 500},
                    EdgeCase{MachineClass::XT, 3, 2, 1}));

TEST(Pit, ControlWordSetsTheOutputHighAndTheCountRestartsThePeriod) {
  Machine m;
  m.ports.write(SystemPort::kPortB, SystemPort::kGate2);
  m.ports.write(Pit::kControlPort, kChannel2Mode3Word);
  m.ports.write(Pit::kChannel2Port, 0x2A);  // 298
  m.ports.write(Pit::kChannel2Port, 0x01);
  m.run_for(pit_clocks(200));  // in the low half
  ASSERT_FALSE(m.pit.out2());

  m.ports.write(Pit::kControlPort, kChannel2Mode3Word);
  EXPECT_TRUE(m.pit.out2());
  m.run_for(pit_clocks(1000));  // no count yet: the output stays high
  EXPECT_TRUE(m.pit.out2());
  m.ports.write(Pit::kChannel2Port, 0x2A);
  m.ports.write(Pit::kChannel2Port, 0x01);
  Ticks loaded = m.now();
  m.run_until(loaded + pit_clocks(149) - 1);
  EXPECT_TRUE(m.pit.out2());
  m.run_until(loaded + pit_clocks(150));
  EXPECT_FALSE(m.pit.out2());
}

TEST(Pit, ControlWordStartsReadsAgainAtTheLowByte) {
  Machine m;  // no time passes between the port accesses below: the count reads as loaded
  m.ports.write(Pit::kControlPort, 0xB4);  // channel 2, LSB then MSB, mode 2
  m.ports.write(Pit::kChannel2Port, 0x34);
  m.ports.write(Pit::kChannel2Port, 0x12);
  EXPECT_EQ(m.ports.read(Pit::kChannel2Port), 0x34);  // half a read: the MSB would be next

  m.ports.write(Pit::kControlPort, 0xB4);
  m.ports.write(Pit::kChannel2Port, 0x78);
  m.ports.write(Pit::kChannel2Port, 0x56);
  EXPECT_EQ(m.ports.read(Pit::kChannel2Port), 0x78);
  EXPECT_EQ(m.ports.read(Pit::kChannel2Port), 0x56);
}

TEST(Pit, ClosedGateHoldsTheOutputHighAndItsOpeningStartsThePeriod) {
  Machine m;
  m.ports.write(Pit::kControlPort, kChannel2Mode3Word);
  m.ports.write(Pit::kChannel2Port, 0x2A);
  m.ports.write(Pit::kChannel2Port, 0x01);
  m.run_for(pit_clocks(1000));
  EXPECT_TRUE(m.pit.out2());  // gate (port 61h bit 0) is closed at power-on

  m.ports.write(SystemPort::kPortB, SystemPort::kGate2);
  Ticks opened = m.now();
  m.run_until(opened + pit_clocks(149) - 1);
  EXPECT_TRUE(m.pit.out2());
  m.run_until(opened + pit_clocks(150));
  EXPECT_FALSE(m.pit.out2());
}

}  // namespace
}  // namespace zib::pc
