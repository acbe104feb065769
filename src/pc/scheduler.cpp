/*
 * Keeps pending events in a binary min-heap ordered by due time, then by arming order. Entries
 * change slots through place(), which keeps each Timer's slot_ correct, and that lets at() and
 * cancel() reach their entry without a search. A posted event carries its callback in the entry,
 * while a Timer keeps its own.
 */
#include "pc/scheduler.h"

namespace zib::pc {

// Timers that outlive the machine's scheduler (a line torn down after it) are left disarmed, so
// that their own destruction touches nothing.
Scheduler::~Scheduler() {
  for (Entry& e : heap_)
    if (e.timer) e.timer->slot_ = kNotQueued;
}

void Scheduler::fire_next() {
  // The queue must not be empty. Moving the entry out leaves its raw timer pointer readable, so
  // remove() can still mark the timer as disarmed before the callback runs.
  Entry e = std::move(heap_.front());
  remove(0);
  if (!e.timer) {
    e.fn();
    return;
  }
  // The callback may arm its own timer again, which gives the timer a new callback.
  Callback fn = std::move(e.timer->fn_);
  fn();
}

void Scheduler::place(std::size_t slot, Entry e) {
  if (e.timer) e.timer->slot_ = slot;
  heap_[slot] = std::move(e);
}

void Scheduler::push(Entry e) {
  lower_bound_to(e.when);
  heap_.emplace_back();
  place(heap_.size() - 1, std::move(e));
  sift_up(heap_.size() - 1);
}

void Scheduler::remove(std::size_t slot) {
  if (heap_[slot].timer) heap_[slot].timer->slot_ = kNotQueued;
  std::size_t last = heap_.size() - 1;
  if (slot != last) {
    place(slot, std::move(heap_[last]));
    heap_.pop_back();
    // The entry from the end may belong above or below the hole, so both directions are tried; at
    // most one moves it.
    sift_up(slot);
    sift_down(slot);
  } else {
    heap_.pop_back();
  }
}

void Scheduler::sift_up(std::size_t slot) {
  while (slot > 0) {
    std::size_t parent = (slot - 1) / 2;
    if (!heap_[slot].before(heap_[parent])) return;
    Entry e = std::move(heap_[slot]);
    place(slot, std::move(heap_[parent]));
    place(parent, std::move(e));
    slot = parent;
  }
}

void Scheduler::sift_down(std::size_t slot) {
  for (;;) {
    std::size_t first = slot, left = 2 * slot + 1, right = left + 1;
    if (left < heap_.size() && heap_[left].before(heap_[first])) first = left;
    if (right < heap_.size() && heap_[right].before(heap_[first])) first = right;
    if (first == slot) return;
    Entry e = std::move(heap_[slot]);
    place(slot, std::move(heap_[first]));
    place(first, std::move(e));
    slot = first;
  }
}

void Timer::at(Ticks when, Scheduler::Callback fn) {
  fn_ = std::move(fn);
  std::uint64_t order = sched_.next_order_++;
  // Re-arming in place does not go through push(), so the bound is lowered here.
  sched_.lower_bound_to(when);
  if (!armed()) {
    sched_.push({when, order, this, {}});
    return;
  }
  Scheduler::Entry& e = sched_.heap_[slot_];
  e.when = when;
  e.order = order;
  std::size_t slot = slot_;
  sched_.sift_up(slot);
  // sift_up() may have moved the entry, and slot_ holds its present place.
  sched_.sift_down(slot_);
}

void Timer::cancel() {
  if (!armed()) return;
  sched_.remove(slot_);
  fn_ = nullptr;
}

}  // namespace zib::pc
