// What the line costs the simulation: host time per CTS sample (a modem status read, which
// evaluates the line audio at that instant) while a call sends its number with noise, and per
// evaluation of the audio after a long hold has put tens of thousands of RTS steps on the line.
#include <benchmark/benchmark.h>

#include <optional>

#include "app/outputs/trace.h"
#include "pc/machine.h"
#include "phone/line.h"
#include "support/mcr_values.h"

namespace zib::phone {
namespace {

constexpr std::uint16_t kMcr = pc::Uart::kCom1 + pc::uart_reg::kMcr,
                        kMsr = pc::Uart::kCom1 + pc::uart_reg::kMsr;

// Reported as ns_per_sample: host nanoseconds per MSR read polled as ZIB's MF detector polls it,
// with and without a trace recorder listening to the modem lines.
void BM_CtsSampleDuringMf(benchmark::State& state) {
  pc::Machine m;
  Line line(m, 1, 1);
  std::optional<app::TraceRecorder> recorder;
  if (state.range(0)) recorder.emplace(m, 1);
  IncomingCall call;
  call.start = StartMode::at_answer;
  call.snr_db = 20;
  call.frames_per_request = 1000;  // keep sending for the whole run
  line.place_call(call);
  std::uint64_t samples = 0;
  m.start([&] {
    m.cpu.out(kMcr, test_support::mcr_value::kListen);
    for (;; ++samples) m.cpu.in(kMsr);
  });
  std::uint64_t before = samples;
  for (auto _ : state) m.run_for(pc::milliseconds(100));
  double reads = static_cast<double>(samples - before);
  state.counters["ns_per_sample"] =
      benchmark::Counter(reads * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CtsSampleDuringMf)
    ->ArgName("tracing")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Host time per audio evaluation at the end of a minute of 1165 Hz alert bursts on RTS.
void BM_AudioAfterLongHold(benchmark::State& state) {
  pc::Machine m;
  Line line(m, 1, 1);
  m.start([&] {
    for (int tick = 0; tick < 1200; ++tick) {
      for (int i = 60; i >= 1; --i) {
        m.cpu.spend(pc::pit_clocks(512));
        m.cpu.out(kMcr, i % 2 ? test_support::mcr_value::kToneHigh : test_support::mcr_value::kHeld);
      }
      m.cpu.spend(pc::timer_ticks(1) - pc::pit_clocks(512 * 60));
    }
  });
  m.run_until(pc::seconds(70));
  pc::Ticks t = m.now();
  for (auto _ : state) benchmark::DoNotOptimize(line.audio(t += pc::pit_clocks(298)));
}
BENCHMARK(BM_AudioAfterLongHold);

}  // namespace
}  // namespace zib::phone

BENCHMARK_MAIN();
