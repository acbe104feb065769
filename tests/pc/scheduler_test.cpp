// The scheduler's order of events and the timers that devices re-arm and cancel.
#include "pc/scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace zib::pc {
namespace {

std::string run_all(Scheduler& s) {
  std::string order;
  while (!s.empty()) {
    order += std::to_string(s.next_time()) + ":";
    s.fire_next();
  }
  return order;
}

// Events at one time fire in the order they were armed; a timer armed again goes to the back of
// its new time, as a freshly posted event would, and leaves nothing at its old one.
TEST(Scheduler, SameTimeEventsFireInArmingOrderAndRearmingMovesToTheBack) {
  Scheduler s;
  std::string fired;
  Timer a(s), b(s);
  a.at(10, [&] { fired += "a"; });
  s.at(10, [&] { fired += "p"; });
  b.at(5, [&] { fired += "b"; });
  a.at(10, [&] { fired += "A"; });  // re-armed at the same time: now after p
  b.at(10, [&] { fired += "B"; });  // moved from 5
  EXPECT_EQ(run_all(s), "10:10:10:");
  EXPECT_EQ(fired, "pAB");
}

TEST(Scheduler, CancelledAndDestroyedTimersLeaveNothingBehind) {
  Scheduler s;
  std::string fired;
  Timer kept(s), cancelled(s);
  kept.at(30, [&] { fired += "k"; });
  cancelled.at(20, [&] { fired += "c"; });
  {
    Timer gone(s);
    gone.at(10, [&] { fired += "g"; });
    EXPECT_EQ(s.next_time(), 10u);
  }
  cancelled.cancel();
  EXPECT_FALSE(cancelled.armed());
  EXPECT_EQ(s.next_time(), 30u);
  EXPECT_EQ(run_all(s), "30:");
  EXPECT_EQ(fired, "k");
  EXPECT_FALSE(kept.armed());
}

// A timer's callback may arm the same timer again (a periodic tick), and callbacks fire at their
// times whatever order they were armed in.
TEST(Scheduler, TimersRearmFromTheirOwnCallbacksAndKeepTimeOrder) {
  Scheduler s;
  std::string fired;
  Timer tick(s);
  int n = 0;
  std::function<void()> again = [&] {
    fired += "t";
    if (++n < 3) tick.at(100u * (n + 1), again);
  };
  tick.at(100, again);
  s.at(250, [&] { fired += "p"; });
  s.at(50, [&] { fired += "q"; });
  EXPECT_EQ(run_all(s), "50:100:200:250:300:");
  EXPECT_EQ(fired, "qttpt");
}

TEST(Scheduler, ATimerMayOutliveItsScheduler) {
  auto s = std::make_unique<Scheduler>();
  Timer t(*s);
  t.at(10, [] {});
  s.reset();
  EXPECT_FALSE(t.armed());
}

}  // namespace
}  // namespace zib::pc
