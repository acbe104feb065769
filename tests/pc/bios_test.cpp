// The BIOS timer service: the tick count at 0040:006C with its midnight wrap, and INT 1Ch per tick.
#include "pc/bios.h"

#include <gtest/gtest.h>

#include "pc/machine.h"

namespace zib::pc {
namespace {

TEST(BiosTimer, BootTimeSetsTheTickCount) {
  Machine m({.boot_seconds = 12 * 3600});
  EXPECT_EQ(m.bios.tick_count(), 786521u);  // 43200 s x 1,193,182 / 65536 = 786521.3
}

TEST(BiosTimer, TickCountWrapsAtMidnightAndSetsTheFlag) {
  Machine m;
  m.memory.write32(bda::kSegment, bda::kTickCount, kTicksPerDay - 2);
  m.run_for(timer_ticks(1) + milliseconds(1));
  EXPECT_EQ(m.bios.tick_count(), kTicksPerDay - 1);
  EXPECT_EQ(m.memory.read8(bda::kSegment, bda::kMidnightFlag), 0);
  m.run_for(timer_ticks(1));
  EXPECT_EQ(m.bios.tick_count(), 0u);
  EXPECT_EQ(m.memory.read8(bda::kSegment, bda::kMidnightFlag), 1);
  m.run_for(timer_ticks(1));
  EXPECT_EQ(m.bios.tick_count(), 1u);
}

TEST(BiosTimer, CallsTheUserTickHookOncePerTickAndEndsTheInterrupt) {
  Machine m;
  int hooks = 0;
  m.cpu.set_vector(0x1C, m.cpu.define_code({0x5000, 0}, [&](Registers&) { ++hooks; }));
  m.run_for(timer_ticks(10) + milliseconds(1));
  EXPECT_EQ(hooks, 10);
  EXPECT_EQ(m.pic.isr(), 0);
}

}  // namespace
}  // namespace zib::pc
