#include <gtest/gtest.h>

#include "pc/pic.h"

namespace zib::pc {
namespace {

// A level source that drops its line before the acknowledge gets the default IR7 and leaves
// nothing in service; a pulsed source (held until the acknowledge) is served normally.
TEST(PicAcknowledge, RequestWithdrawnBeforeTheAcknowledgeIsTheDefaultIr7) {
  Pic pic;
  pic.write(Pic::kDataPort, 0x00);
  pic.set_line(4, true);
  pic.set_line(4, false);
  ASSERT_TRUE(pic.interrupt_requested());
  EXPECT_EQ(pic.acknowledge(), 0x0F);
  EXPECT_EQ(pic.isr(), 0);
  EXPECT_FALSE(pic.interrupt_requested());

  pic.set_line(4, true);
  EXPECT_EQ(pic.acknowledge(), 0x0C);
  EXPECT_EQ(pic.isr(), 0x10);
  pic.write(Pic::kCommandPort, Pic::kNonSpecificEoi);
  pic.pulse(0);
  EXPECT_EQ(pic.acknowledge(), 0x08);
  EXPECT_EQ(pic.isr(), 0x01);
}

}  // namespace
}  // namespace zib::pc
