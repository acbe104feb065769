// How fast the simulated PC runs: virtual time per host time for an idle machine that only serves
// its timer ticks, and host time per simulated port access in ZIB's kind of busy-wait, a loop
// reading port 61h.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "pc/machine.h"

namespace zib::pc {
namespace {

// Reported as virtual_s_per_s: virtual seconds simulated per host second.
void BM_IdleMachineTicking(benchmark::State& state) {
  Machine m;
  const Ticks slice = seconds(10);
  double virtual_seconds = 0;
  for (auto _ : state) {
    m.run_for(slice);
    virtual_seconds += to_seconds(slice);
  }
  state.counters["virtual_s_per_s"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
// The work happens on the machine's CPU thread, so rates are taken over wall-clock time.
BENCHMARK(BM_IdleMachineTicking)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Runs a benchmark once on an AT and once on an XT (its argument), timed in wall-clock time.
void on_both_machines(benchmark::internal::Benchmark* b) {
  b->ArgName("xt")
      ->Arg(static_cast<int>(MachineClass::AT))
      ->Arg(static_cast<int>(MachineClass::XT))
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

// Reported as ns_per_access: host nanoseconds per IN of port 61h, timer ticks included.
void BM_PollingPort61(benchmark::State& state) {
  Machine m({.machine_class = static_cast<MachineClass>(state.range(0))});
  std::uint64_t reads = 0;
  m.start([&] {
    for (;; ++reads) m.cpu.in(SystemPort::kPortB);
  });
  const Ticks slice = milliseconds(100);
  std::uint64_t before = reads;
  for (auto _ : state) m.run_for(slice);
  double accesses = static_cast<double>(reads - before);
  state.counters["ns_per_access"] =
      benchmark::Counter(accesses * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PollingPort61)->Apply(on_both_machines);

// Reported as ns_per_poll: host nanoseconds per INT 16h AH=01h on an empty buffer, the call a
// program makes in a loop while it waits for a key (ZIB's window does), timer ticks included.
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
  std::uint64_t before = polls;
  for (auto _ : state) m.run_for(slice);
  state.counters["ns_per_poll"] = benchmark::Counter(static_cast<double>(polls - before) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PollingKeyboard)->Apply(on_both_machines);

}  // namespace
}  // namespace zib::pc

BENCHMARK_MAIN();
