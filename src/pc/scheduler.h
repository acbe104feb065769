// The scheduler of timed events: one queue for every device and script of the machine.
//
// Events at the same time fire in the order they were armed, so a run depends only on its inputs.
// Callbacks run on the machine's thread at their due time and may arm further events.
//
// A device that re-arms or cancels its events owns a Timer: one pending event at most, replaced by
// arming it again and taken out of the queue by cancel() or by its destruction. The queue is a
// binary heap in which every Timer knows its own place, so arming, re-arming and cancelling cost
// O(log n) and a cancelled event leaves nothing behind. at() posts an event that nobody cancels
// (a key a script types, a command of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "pc/clock.h"

namespace zib::pc {

class Timer;

class Scheduler {
 public:
  using Callback = std::function<void()>;

  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

  void at(Ticks when, Callback fn) { push({when, next_order_++, nullptr, std::move(fn)}); }

  // A bound the CPU keeps on how far it may run without looking at the queue: every event armed
  // earlier than it lowers it.
  void watch_earliest(Ticks* bound) { bound_ = bound; }

  bool empty() const { return heap_.empty(); }
  Ticks next_time() const { return heap_.empty() ? ~Ticks{0} : heap_.front().when; }

  // Takes the earliest event out of the queue and runs it.
  void fire_next();

 private:
  friend class Timer;
  static constexpr std::size_t kNotQueued = ~std::size_t{0};

  struct Entry {
    Ticks when;
    std::uint64_t order;
    Timer* timer;  // null for a posted event, whose callback the entry holds
    Callback fn;
    bool before(const Entry& o) const { return when != o.when ? when < o.when : order < o.order; }
  };

  void lower_bound_to(Ticks when) {
    if (bound_ && when < *bound_) *bound_ = when;
  }
  void push(Entry e);
  void remove(std::size_t slot);
  void place(std::size_t slot, Entry e);  // stores e at slot and tells its timer where it is
  void sift_up(std::size_t slot);
  void sift_down(std::size_t slot);

  std::vector<Entry> heap_;
  std::uint64_t next_order_ = 1;
  Ticks* bound_ = nullptr;
};

class Timer {
 public:
  explicit Timer(Scheduler& sched) : sched_(sched) {}
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Arms the timer for `when`, replacing any event of it still pending.
  void at(Ticks when, Scheduler::Callback fn);
  void cancel();
  bool armed() const { return slot_ != Scheduler::kNotQueued; }

 private:
  friend class Scheduler;
  Scheduler& sched_;
  Scheduler::Callback fn_;
  std::size_t slot_ = Scheduler::kNotQueued;
};

}  // namespace zib::pc
