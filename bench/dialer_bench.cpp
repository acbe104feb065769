// The pulse dialer's cost to simulate: one whole attempt of "21" (seize, dial-tone wait, pulses and
// the 1999 listening ticks of a ring-back watch, about 117 s of virtual time), as virtual seconds
// per host second, and the host time of one listening tick of the watch, whose 20 samples of CTS
// are the dialer's only busy-wait.
#include <benchmark/benchmark.h>

#include <chrono>

#include "host_clock.h"
#include "support/zib_dial_bench.h"

namespace zib::dialer {
namespace {

using bench::HostClock;
using testing::DialBench;

constexpr long kStart = 10;
constexpr long kWholeAttempt = 2140;  // ticks from the start to the line let go after the watch

// Reported as virtual_s_per_s.
void BM_WholeAttempt(benchmark::State& state) {
  double virtual_seconds = 0;
  for (auto _ : state) {
    DialBench b;
    b.dial_at(kStart, "21");
    b.run_to_tick(kStart + kWholeAttempt);
    if (b.st.dial_state != DialState::idle) state.SkipWithError("the dial did not end");
    virtual_seconds += pc::to_seconds(pc::timer_ticks(kWholeAttempt));
  }
  state.counters["virtual_s_per_s"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
// The work happens on the machine's CPU thread, so rates are taken over wall-clock time.
BENCHMARK(BM_WholeAttempt)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reported as us_per_tick: host microseconds per listening tick of the watch, the timer interrupt
// from its entry to its return (ZIB's timer hook with the dial step, then the BIOS's), timed on the
// CPU thread so that the hand-over of each run_until() is not. Each tick checks that it listened.
void BM_WatchTick(benchmark::State& state) {
  DialBench b;
  b.dial_at(kStart, "21");
  long tick = kStart + 140;  // the watch has begun
  b.run_to_tick(tick);
  const pc::FarPtr dial_bench_tick = b.m.cpu.vector(0x08);
  HostClock::duration took{};
  b.m.cpu.set_vector(0x08, b.m.cpu.define_code({0x2000, 0x30}, [&](pc::Registers& r) {
    auto from = HostClock::now();
    b.m.cpu.chain(dial_bench_tick, r);
    took = HostClock::now() - from;
  }));
  double ticks = 0, host = 0;
  for (auto _ : state) {
    std::size_t seen = b.views.size();
    b.run_to_tick(++tick);
    if (b.views.size() != seen + 1 || !b.views.back().listening() || b.st.dial_state != DialState::watch) {
      state.SkipWithError("the tick did not listen in the watch");
      break;
    }
    double s = std::chrono::duration<double>(took).count();
    state.SetIterationTime(s);
    host += s;
    ++ticks;
  }
  if (ticks > 0) state.counters["us_per_tick"] = host / ticks * 1e6;
}
BENCHMARK(BM_WatchTick)->UseManualTime()->Iterations(1500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zib::dialer

BENCHMARK_MAIN();
