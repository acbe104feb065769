// Pacing the machine's virtual clock to the wall clock, times a speed factor.
//
// The terminal thread asks where the machine should be by now (target), runs it towards that, and
// reports where it got (ran_to). A machine that falls more than kMaxLag of wall time behind (a host
// too slow for a stretch, a suspended process) is not raced to catch up: the pacing starts afresh
// from where it stands, so the PC never runs in bursts. Pure arithmetic on times passed in, so it is
// tested without a clock.
#pragma once

#include <chrono>

#include "pc/clock.h"

namespace zib::app {

class Pacer {
 public:
  using Wall = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kMaxLag{500};

  Pacer(double speed, Wall wall_start, pc::Ticks virtual_start)
      : speed_(speed), wall_origin_(wall_start), virtual_origin_(virtual_start) {}

  pc::Ticks target(Wall now) const {
    const double wall = std::chrono::duration<double>(now - wall_origin_).count();
    return virtual_origin_ + pc::seconds(wall * speed_);
  }

  void ran_to(pc::Ticks machine_now, Wall now) {
    const pc::Ticks should = target(now);
    const pc::Ticks allowed = pc::seconds(std::chrono::duration<double>(kMaxLag).count() * speed_);
    if (should > machine_now && should - machine_now > allowed) {
      wall_origin_ = now;
      virtual_origin_ = machine_now;
    }
  }

 private:
  double speed_;
  Wall wall_origin_;
  pc::Ticks virtual_origin_;
};

}  // namespace zib::app
