// The host's clock read on the machine's own thread, for benchmarks of the simulated PC.
//
// A driver that times run_until() from its own thread times the hand-over to the CPU thread and
// back with it: 35-45 us a call on this kind of host, more than a whole timer tick of the idle
// machine costs. A stamp is taken instead by an event at a virtual instant, on the CPU thread,
// where the simulation is; what lies between two stamps is the machine's work and nothing else.
// An event only reads the clock: the run is the same with stamps as without.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "pc/machine.h"

namespace zib::bench {

using HostClock = std::chrono::steady_clock;

struct Stamp {
  HostClock::time_point host{};
  bool taken = false;
};

// Takes the stamp when virtual time reaches `when` (at the first point at or after it at which
// time moves) and then runs `check`, on the CPU thread.
inline void stamp_at(pc::Machine& m, pc::Ticks when, Stamp& s, std::function<void()> check = {}) {
  m.scheduler.at(when, [&s, check = std::move(check)] {
    s.host = HostClock::now();
    s.taken = true;
    if (check) check();
  });
}

inline double seconds_between(const Stamp& from, const Stamp& to) {
  return std::chrono::duration<double>(to.host - from.host).count();
}

}  // namespace zib::bench
