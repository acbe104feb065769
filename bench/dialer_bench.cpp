// The pulse dialer's cost to simulate: one whole attempt of "21" (seize, dial-tone wait, pulses and
// the 1999 listening ticks of a ring-back watch, about 117 s of virtual time), as virtual seconds
// per host second, and the host time of one listening tick of the watch, whose 20 samples of CTS
// are the dialer's only busy-wait.
#include <benchmark/benchmark.h>

#include "support/zib_dial_bench.h"

namespace zib::dialer {
namespace {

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

// Reported as us_per_tick: host microseconds per tick of the watch.
void BM_WatchTick(benchmark::State& state) {
  DialBench b;
  b.dial_at(kStart, "21");
  long tick = kStart + 140;  // the watch has begun
  b.run_to_tick(tick);
  double ticks = 0;
  for (auto _ : state) {
    if (tick >= kStart + kWholeAttempt - 1) {
      state.SkipWithError("the watch is over");
      break;
    }
    b.run_to_tick(++tick);
    ++ticks;
  }
  state.counters["us_per_tick"] =
      benchmark::Counter(ticks * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WatchTick)->UseRealTime()->Iterations(1500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zib::dialer

BENCHMARK_MAIN();
