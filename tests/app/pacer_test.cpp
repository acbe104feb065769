#include "app/terminal/pacer.h"

#include <gtest/gtest.h>

namespace zib::app {
namespace {

using std::chrono::milliseconds;

TEST(Pacer, VirtualTimeFollowsTheWallClockTimesTheSpeed) {
  const Pacer::Wall t0{};
  Pacer p(2.5, t0, pc::seconds(10));
  EXPECT_EQ(p.target(t0), pc::seconds(10));
  EXPECT_EQ(p.target(t0 + milliseconds(400)), pc::seconds(11));
  // Keeping up, or a little behind, changes nothing.
  p.ran_to(pc::seconds(10.5), t0 + milliseconds(400));
  EXPECT_EQ(p.target(t0 + milliseconds(800)), pc::seconds(12));
}

TEST(Pacer, AMachineFarBehindIsNotRacedToCatchUp) {
  const Pacer::Wall t0{};
  Pacer p(1.0, t0, 0);
  // Half a second behind is the most the pacing makes up...
  p.ran_to(pc::seconds(1.5), t0 + milliseconds(2000));
  EXPECT_EQ(p.target(t0 + milliseconds(2000)), pc::seconds(2));
  // ...beyond that it starts again from where the machine stands.
  p.ran_to(pc::seconds(1.4), t0 + milliseconds(2000));
  EXPECT_EQ(p.target(t0 + milliseconds(2000)), pc::seconds(1.4));
  EXPECT_EQ(p.target(t0 + milliseconds(3000)), pc::seconds(2.4));
}

}  // namespace
}  // namespace zib::app
