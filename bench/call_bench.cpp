// How fast the whole machine runs with ZIB installed: virtual seconds per host second for a complete
// incoming call held to its time-out, and for an idle machine at the prompt with ZIB resident.
//
// The call is ZIB's heaviest load: it seizes the line by Autolift, sends its request bursts, decodes
// the number, and then holds the line for 1200 ticks with its alert bursts and speaker warble, all
// of it by polling channel 2's output on port 61h. With Show Wind. on (ZIB's default) the window
// opens as well and waits for its first key, polling the keyboard service, until the hold ends.
#include <benchmark/benchmark.h>

#include <fstream>

#include "app/pc_setup.h"
#include "zib/core/resident_state.h"

namespace zib::app {
namespace {

constexpr std::uint16_t kCom1Mcr = pc::Uart::kCom1 + 4;
constexpr std::uint8_t kMcrIdle = 0x08;  // OUT2 only: the line let go
// From the first ring to the end of the hold: 10 s of ringing before Autolift, the reception and
// 1200 ticks (65.9 s) of hold, with room to spare.
constexpr pc::Ticks kCallLength = pc::seconds(80);

// ZIB's default settings, with the options given.
std::unique_ptr<Pc> installed_pc(pc::MachineClass mc, std::uint8_t option_flags) {
  PcOptions options;
  options.machine.machine_class = mc;
  options.autoexec = {"ZIB 1"};
  auto pc = std::make_unique<Pc>(options);
  core::Settings settings;
  settings.option_flags = option_flags;
  std::filesystem::create_directories(pc->drive_path() / "zib");
  std::ofstream(pc->drive_path() / "zib" / "config.zib", std::ios::binary)
      .write(reinterpret_cast<const char*>(&settings), core::Settings::kSize);
  pc->machine().run_for(pc::seconds(2));
  return pc;
}

constexpr std::uint8_t kNoWindow = core::option::kSound | core::option::kFilter | core::option::kAutolift;

// Reported as virtual_s_per_s over the call alone; the boot and installation are not timed.
// Arguments: the machine class, and whether the window opens (Show Wind.).
void BM_HeldCall(benchmark::State& state) {
  auto mc = static_cast<pc::MachineClass>(state.range(0));
  std::uint8_t flags = state.range(1) ? core::Settings{}.option_flags : kNoWindow;
  double virtual_seconds = 0;
  bool released = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto pc = installed_pc(mc, flags);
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
    ->ArgNames({"xt", "window"})
    ->Args({static_cast<int>(pc::MachineClass::AT), 0})
    ->Args({static_cast<int>(pc::MachineClass::XT), 0})
    ->Args({static_cast<int>(pc::MachineClass::AT), 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Reported as virtual_s_per_s: the prompt waits in DOS, and every tick runs ZIB's timer hook and
// every idle call its idle hook, with nothing for them to do.
void BM_IdleWithZib(benchmark::State& state) {
  auto pc = installed_pc(pc::MachineClass::AT, core::Settings{}.option_flags);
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
