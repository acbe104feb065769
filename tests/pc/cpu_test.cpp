// Where the CPU takes hardware interrupts while it waits (HLT) and while it works (a long service).
#include "pc/cpu.h"

#include <gtest/gtest.h>

#include "pc/machine.h"

namespace zib::pc {
namespace {

// A key that arrived while interrupts were off is served the moment HLT is reached with them on,
// not at the next timer tick.
TEST(Cpu, HaltTakesARequestAlreadyWaitingWithoutLettingTimePass) {
  Machine m;
  Ticks halted_at = 0, served_at = 0;
  FarPtr bios_keyboard = m.cpu.vector(0x09);
  m.cpu.set_vector(0x09, m.cpu.define_code({0x5000, 0}, [&](Registers& r) {
    served_at = m.cpu.now();
    m.cpu.chain(bios_keyboard, r);
  }));
  m.scheduler.at(milliseconds(1), [&] { m.keyboard.press(scan::kEsc); });
  m.start([&] {
    m.cpu.cli();
    m.cpu.spend(milliseconds(2));
    m.cpu.sti();
    halted_at = m.cpu.now();
    m.cpu.halt();
  });
  m.run_until(milliseconds(20));
  EXPECT_EQ(served_at, halted_at);
}

// Long work with interrupts enabled is interrupted by every tick that falls in it, and resumes for
// the time it had left.
TEST(Cpu, LongWorkWithInterruptsEnabledServesEveryTick) {
  Machine m;
  Ticks done_at = 0;
  std::uint32_t ticks = 0;
  m.start([&] {
    m.cpu.spend(seconds(1));
    done_at = m.cpu.now();
    ticks = m.bios.tick_count();
  });
  m.run_until(seconds(2));
  EXPECT_EQ(ticks, 18u);
  EXPECT_EQ(m.pic.lost_requests(0), 0u);
  EXPECT_GT(done_at, seconds(1)) << "the handlers' own time comes on top of the work";
  EXPECT_LT(done_at, seconds(1) + milliseconds(1));
}

}  // namespace
}  // namespace zib::pc
