// The scheduler of timed events: one queue for every device and script of the machine.
//
// Events at the same time fire in the order they were scheduled, so a run depends only on its
// inputs. Callbacks run on the machine's thread at their due time and may schedule further events.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "pc/clock.h"

namespace zib::pc {

class Scheduler {
 public:
  using Callback = std::function<void()>;
  using EventId = std::uint64_t;

  EventId at(Ticks when, Callback fn) {
    EventId id = next_id_++;
    queue_.emplace(Key{when, id}, std::move(fn));
    return id;
  }

  // Removes an event that has not fired yet; a fired or unknown id is ignored.
  void cancel(EventId id) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->first.id == id) {
        queue_.erase(it);
        return;
      }
    }
  }

  bool empty() const { return queue_.empty(); }
  Ticks next_time() const { return queue_.empty() ? ~Ticks{0} : queue_.begin()->first.when; }

  // Takes the earliest event out of the queue; the caller runs it.
  std::pair<Ticks, Callback> pop() {
    auto node = queue_.extract(queue_.begin());
    return {node.key().when, std::move(node.mapped())};
  }

 private:
  struct Key {
    Ticks when;
    EventId id;
    bool operator<(const Key& o) const { return when != o.when ? when < o.when : id < o.id; }
  };
  std::map<Key, Callback> queue_;
  EventId next_id_ = 1;
};

}  // namespace zib::pc
