// How fast the whole machine runs with ZIB installed: virtual seconds per host second for a complete
// incoming call held to its time-out, and for an idle machine at the prompt with ZIB resident.
//
// The call is ZIB's heaviest load: it seizes the line by Autolift, sends its request bursts, decodes
// the number, and then holds the line for 1200 ticks with its alert bursts and speaker warble, all
// of it by polling channel 2's output on port 61h.
#include <benchmark/benchmark.h>

#include "app/pc_setup.h"

namespace zib::app {
namespace {

constexpr std::uint16_t kCom1Mcr = pc::Uart::kCom1 + 4;
constexpr std::uint8_t kMcrIdle = 0x08;  // OUT2 only: the line let go
// From the first ring to the end of the hold: 10 s of ringing before Autolift, the reception and
// 1200 ticks (65.9 s) of hold, with room to spare.
constexpr pc::Ticks kCallLength = pc::seconds(80);

std::unique_ptr<Pc> installed_pc(pc::MachineClass mc) {
  PcOptions options;
  options.machine.machine_class = mc;
  options.autoexec = {"ZIB 1"};
  auto pc = std::make_unique<Pc>(options);
  pc->machine().run_for(pc::seconds(2));
  return pc;
}

// Reported as virtual_s_per_s over the call alone; the boot and installation are not timed.
void BM_HeldCall(benchmark::State& state) {
  auto mc = static_cast<pc::MachineClass>(state.range(0));
  double virtual_seconds = 0;
  bool released = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto pc = installed_pc(mc);
    pc->line().place_call(phone::IncomingCall{});
    state.ResumeTiming();
    pc->machine().run_for(kCallLength);
    virtual_seconds += pc::to_seconds(kCallLength);
    state.PauseTiming();
    released = released && pc->machine().ports.peek(kCom1Mcr) == kMcrIdle;
    pc.reset();
    state.ResumeTiming();
  }
  if (!released) state.SkipWithError("the hold did not end");
  state.counters["virtual_s_per_s"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
// The machine runs on its own thread, so rates are taken over wall-clock time.
BENCHMARK(BM_HeldCall)
    ->ArgName("xt")
    ->Arg(static_cast<int>(pc::MachineClass::AT))
    ->Arg(static_cast<int>(pc::MachineClass::XT))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Reported as virtual_s_per_s: the prompt waits in DOS, and every tick runs ZIB's timer hook and
// every idle call its idle hook, with nothing for them to do.
void BM_IdleWithZib(benchmark::State& state) {
  auto pc = installed_pc(pc::MachineClass::AT);
  const pc::Ticks slice = pc::seconds(60);
  double virtual_seconds = 0;
  for (auto _ : state) {
    pc->machine().run_for(slice);
    virtual_seconds += pc::to_seconds(slice);
  }
  state.counters["virtual_s_per_s"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleWithZib)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zib::app

BENCHMARK_MAIN();
