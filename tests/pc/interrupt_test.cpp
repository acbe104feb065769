// Hardware interrupts through the PIC to the CPU: held off by CLI, lost when a line requests twice,
// nested when a handler enables them, and ordered by the in-service priority.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace zib::pc {
namespace {

TEST(Interrupts, TickHeldOffByCliArrivesOnceAtStiAndTheOthersAreLost) {
  Machine m;
  std::uint32_t before = 0, after_cli = 0, after_sti = 0;
  Ticks taken_at = 0;
  m.cpu.set_vector(0x1C, m.cpu.define_code({0x5000, 0}, [&](Registers&) {
    if (!taken_at) taken_at = m.cpu.now();
  }));
  m.start([&] {
    Cpu& cpu = m.cpu;
    before = m.bios.tick_count();
    cpu.cli();
    Ticks start = cpu.now();
    while (cpu.now() < start + timer_ticks(3) + milliseconds(1)) cpu.in(SystemPort::kPortB);
    after_cli = m.bios.tick_count();
    Ticks sti_at = cpu.now();
    cpu.sti();
    cpu.in(SystemPort::kPortB);
    after_sti = m.bios.tick_count();
    EXPECT_LE(taken_at - sti_at, Cpu::costs_for(MachineClass::AT).port_access);
  });
  m.run_for(timer_ticks(4) + milliseconds(1));
  ASSERT_TRUE(m.foreground_done());
  EXPECT_EQ(after_cli, before);
  EXPECT_EQ(after_sti, before + 1);
  EXPECT_EQ(m.pic.lost_requests(0), 2u);
  EXPECT_EQ(m.bios.tick_count(), before + 2) << "the regular tick at 4 goes on afterwards";
}

// A timer handler whose first call runs for two and a half ticks. Sending the EOI and enabling
// interrupts lets the next ticks in on top of it, as real recursion; without that the next tick
// waits and the one after it is lost.
struct NestCase {
  bool enables;
  int max_depth;
  std::uint64_t lost;
};

class NestedTicks : public testing::TestWithParam<NestCase> {};

TEST_P(NestedTicks, HandlerThatEnablesInterruptsIsInterruptedByTheNextTick) {
  Machine m;
  int depth = 0, max_depth = 0, calls = 0;
  m.cpu.set_vector(0x08, m.cpu.define_code({0x5000, 0}, [&](Registers&) {
    ++calls;
    max_depth = std::max(max_depth, ++depth);
    if (calls == 1) {
      if (GetParam().enables) {
        m.cpu.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
        m.cpu.sti();
      }
      Ticks end = m.cpu.now() + timer_ticks(2) + timer_ticks(1) / 2;
      while (m.cpu.now() < end) m.cpu.spend(microseconds(50));
      m.cpu.cli();
    }
    m.cpu.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
    --depth;
  }));
  m.run_for(timer_ticks(4) + milliseconds(1));
  EXPECT_EQ(max_depth, GetParam().max_depth);
  EXPECT_EQ(m.pic.lost_requests(0), GetParam().lost);
  EXPECT_EQ(depth, 0);
}

INSTANTIATE_TEST_SUITE_P(Eoi, NestedTicks, testing::Values(NestCase{true, 2, 0}, NestCase{false, 1, 1}));

TEST(Interrupts, LowerPriorityLineWaitsForTheEoiOfAHigherOne) {
  Machine m;
  std::vector<std::string> order;
  m.cpu.set_vector(0x08, m.cpu.define_code({0x5000, 0}, [&](Registers&) {
    order.push_back("timer");
    m.pic.set_line(4, true);  // COM1 requests while the tick is in service
    m.cpu.sti();
    m.cpu.spend(microseconds(100));
    order.push_back("timer eoi");
    m.cpu.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
    m.cpu.spend(microseconds(100));
    m.cpu.cli();
    m.pic.set_line(4, false);
  }));
  m.cpu.set_vector(Machine::uart_vector(1), m.cpu.define_code({0x5000, 0x10}, [&](Registers&) {
    order.push_back("serial");
    m.cpu.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
  }));
  m.ports.write(Pic::kDataPort, 0xEC);
  m.run_for(timer_ticks(1) + milliseconds(1));
  EXPECT_EQ(order, (std::vector<std::string>{"timer", "timer eoi", "serial"}));
}

}  // namespace
}  // namespace zib::pc
