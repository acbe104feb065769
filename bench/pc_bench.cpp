// How fast the simulated PC runs: virtual time per host time for an idle machine that only serves
// its timer ticks, and host time per INT 16h AH=01h in a program's keyboard-polling loop. Host time
// per port access, by port, is in ports_bench.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "host_clock.h"
#include "pc/machine.h"

namespace zib::pc {
namespace {

using bench::seconds_between;
using bench::Stamp;
using bench::stamp_at;

// Reported as virtual_s_per_s: virtual seconds simulated per host second, over slices of an hour
// timed on the CPU thread. Each slice checks that the BIOS counted its ticks.
void BM_IdleMachineTicking(benchmark::State& state) {
  Machine m;
  const Ticks slice = seconds(3600);
  const auto ticks_per_slice = static_cast<std::uint32_t>(slice / timer_ticks(1));
  double virtual_seconds = 0, host_seconds = 0;
  for (auto _ : state) {
    Ticks t = m.now();
    std::uint32_t before = m.bios.tick_count();
    Stamp from, to;
    stamp_at(m, t + 1, from);
    stamp_at(m, t + 1 + slice, to);
    m.run_until(t + 2 + slice);
    std::uint32_t ticks = (m.bios.tick_count() + kTicksPerDay - before) % kTicksPerDay;
    if (!to.taken || ticks < ticks_per_slice || ticks > ticks_per_slice + 1) {
      state.SkipWithError("the machine did not count its ticks");
      break;
    }
    state.SetIterationTime(seconds_between(from, to));
    host_seconds += seconds_between(from, to);
    virtual_seconds += to_seconds(slice);
  }
  if (host_seconds > 0) state.counters["virtual_s_per_s"] = virtual_seconds / host_seconds;
}
BENCHMARK(BM_IdleMachineTicking)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reported as ns_per_poll: host nanoseconds per INT 16h AH=01h on an empty buffer, the call a
// program makes in a loop while it waits for a key, timer ticks included, timed on the CPU thread
// over two virtual seconds. Every poll checks that the buffer was empty.
void BM_PollingKeyboard(benchmark::State& state) {
  Machine m({.machine_class = static_cast<MachineClass>(state.range(0))});
  std::uint64_t polls = 0;
  m.start([&] {
    for (;; ++polls) {
      Registers r;
      r.set_ah(0x01);
      m.cpu.interrupt(0x16, r);
      if (!r.zero()) throw std::logic_error("a key in the buffer");
    }
  });
  const Ticks slice = seconds(2);
  m.run_for(slice);
  double made = 0, host_seconds = 0;
  for (auto _ : state) {
    Ticks t = m.now();
    Stamp from, to;
    std::uint64_t first = 0, last = 0;
    stamp_at(m, t + 1, from, [&] { first = polls; });
    stamp_at(m, t + 1 + slice, to, [&] { last = polls; });
    m.run_until(t + 2 + slice);
    state.SetIterationTime(seconds_between(from, to));
    host_seconds += seconds_between(from, to);
    made += static_cast<double>(last - first);
  }
  if (made > 0) state.counters["ns_per_poll"] = host_seconds / made * 1e9;
}
BENCHMARK(BM_PollingKeyboard)
    ->ArgName("xt")
    ->Arg(static_cast<int>(MachineClass::AT))
    ->Arg(static_cast<int>(MachineClass::XT))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zib::pc

BENCHMARK_MAIN();
