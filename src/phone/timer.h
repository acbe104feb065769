// One pending event in the machine's scheduler that its owner can replace or cancel.
//
// The scheduler only removes events by a linear search, and the line arms and re-arms timers at
// audio rate, so a timer does not remove anything: each arming gets a new generation number and an
// event whose generation is no longer current does nothing when it fires. The generation lives in a
// shared cell that the events hold weakly, so an event that fires after its timer is gone (the line
// destroyed before the machine) does nothing either.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "pc/scheduler.h"

namespace zib::phone {

class Timer {
 public:
  explicit Timer(pc::Scheduler& sched) : sched_(sched), generation_(std::make_shared<std::uint64_t>(0)) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Replaces any pending event of this timer.
  void at(pc::Ticks when, std::function<void()> fn) {
    std::uint64_t mine = ++*generation_;
    armed_ = true;
    std::weak_ptr<std::uint64_t> cell = generation_;
    sched_.at(when, [this, cell, mine, fn = std::move(fn)] {
      auto g = cell.lock();
      if (!g || *g != mine) return;
      armed_ = false;
      fn();
    });
  }
  void cancel() {
    ++*generation_;
    armed_ = false;
  }
  bool armed() const { return armed_; }

 private:
  pc::Scheduler& sched_;
  std::shared_ptr<std::uint64_t> generation_;
  bool armed_ = false;
};

}  // namespace zib::phone
