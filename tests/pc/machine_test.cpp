#include "pc/machine.h"

#include <gtest/gtest.h>

namespace zib::pc {
namespace {

TEST(Machine, IdleMachineTicksEighteenTimesASecond) {
  Machine m;
  m.run_for(seconds(1));
  EXPECT_EQ(m.bios.tick_count(), 18u);
}

}  // namespace
}  // namespace zib::pc
