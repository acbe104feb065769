// How fast the whole machine runs with ZIB installed: virtual seconds per host second for the two
// phases of an incoming call, and for an idle machine at the prompt with ZIB resident.
//
// The call (held_call.h) is ZIB's heaviest load. The reception runs from the seizure to the end of
// the reception (0.70 s) with interrupts off: request bursts on RTS and 10 ms frames of CTS
// samples, each sample taken at an edge of channel 2 that ZIB polls on port 61h (62h on the XT).
// The hold runs from there to the release at its 1200th tick (65.8 s): 32 ticks of 25.5 ms line
// bursts and 32 of speaker warble in turn, every burst edge again found by polling. With Show
// Wind. on (ZIB's default) the window opens at the first free tick after the reception and waits
// for its first key until the hold's time-out closes it. The boot, the installation and the
// ringing before the seizure are not timed; every figure is taken on the CPU thread (host_clock.h).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "held_call.h"
#include "host_clock.h"
#include "zib/core/line_timing.h"

namespace zib::bench {
namespace {

// The call's points, found once a process for each machine class and option set.
const TappedCall& call_points(pc::MachineClass mc, std::uint8_t option_flags) {
  static std::map<std::pair<pc::MachineClass, std::uint8_t>, TappedCall> found;
  auto it = found.find({mc, option_flags});
  if (it == found.end())
    it = found.emplace(std::pair{mc, option_flags}, tap_held_call(mc, option_flags)).first;
  return it->second;
}

// Where the stamps are taken: just after each point, once ZIB's few accesses around the MCR write
// (the release reads the MSR before it clears line_held) are done.
constexpr pc::Ticks kSettle = pc::microseconds(20);

// Reported as reception_x and hold_x: virtual seconds per host second of each phase. Each run
// checks that it did the work: ZIB had seized the line at the seizure, had the number queued with
// the line held and the hold's 1200 ticks still to run at the end of the reception, had counted
// 1199 of them half a tick before the release and had let the line go at it; the caller's number
// is in the log. Arguments: the machine class, and whether the window opens (Show Wind.).
void BM_HeldCall(benchmark::State& state) {
  auto mc = static_cast<pc::MachineClass>(state.range(0));
  std::uint8_t flags = state.range(1) ? kDefaultOptions : kNoWindow;
  const TappedCall* c = nullptr;
  try {
    c = &call_points(mc, flags);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  double reception_host = 0, hold_host = 0, runs = 0;
  std::string fault;
  for (auto _ : state) {
    auto pc = installed_pc(mc, flags);
    pc::Machine& m = pc->machine();
    const core::ResidentState& st = zib_state(*pc);
    auto expect = [&](bool ok, const char* what) {
      if (!ok && fault.empty()) fault = what;
    };
    Stamp seized, received, released;
    stamp_at(m, c->seized + kSettle, seized,
             [&] { expect(st.line_held == 1, "ZIB had not seized the line"); });
    stamp_at(m, c->received + kSettle, received, [&] {
      expect(st.line_held == 1 && st.number_pending == 1 && st.line_hold_ticks == line::kLineHoldTicks,
             "the reception had not ended with the number queued and the line held");
    });
    m.scheduler.at(c->released - pc::timer_ticks(1) / 2, [&] {
      expect(st.line_held == 1 && st.line_hold_ticks == 1, "the hold had not counted 1199 ticks");
    });
    stamp_at(m, c->released + kSettle, released,
             [&] { expect(st.line_held == 0, "the line was not let go"); });
    pc->line().place_call(test_support::call_from_2334567());
    m.run_until(c->released + pc::milliseconds(10));
    expect(released.taken, "the run did not reach the release");
    expect(logged_number(*pc) == kCaller, "the caller's number was not logged");
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      break;
    }
    reception_host += seconds_between(seized, received);
    hold_host += seconds_between(received, released);
    runs += 1;
    state.SetIterationTime(seconds_between(seized, released));
  }
  double reception = pc::to_seconds(c->received - c->seized),
         hold = pc::to_seconds(c->released - c->received);
  state.counters["reception_s"] = reception;
  state.counters["hold_s"] = hold;
  if (runs == 0) return;
  state.counters["reception_x"] = runs * reception / reception_host;
  state.counters["hold_x"] = runs * hold / hold_host;
}
BENCHMARK(BM_HeldCall)
    ->ArgNames({"xt", "window"})
    ->Args({static_cast<int>(pc::MachineClass::AT), 0})
    ->Args({static_cast<int>(pc::MachineClass::XT), 0})
    ->Args({static_cast<int>(pc::MachineClass::AT), 1})
    ->Args({static_cast<int>(pc::MachineClass::XT), 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Reported as virtual_s_per_s: the prompt waits in DOS, and every tick runs ZIB's timer hook and
// every idle call its idle hook, with nothing for them to do. Each slice checks that ZIB's timer
// hook is still on INT 08h and that the BIOS counted the slice's ticks.
void BM_IdleWithZib(benchmark::State& state) {
  auto pc = installed_pc(pc::MachineClass::AT, kDefaultOptions);
  pc::Machine& m = pc->machine();
  const core::ResidentState& st = zib_state(*pc);
  const pc::FarPtr timer_hook = core::entry_address(st.psp_segment, core::Entry::timer_hook);
  const pc::Ticks slice = pc::seconds(600);
  const auto ticks_per_slice = static_cast<std::uint32_t>(slice / pc::timer_ticks(1));
  double virtual_seconds = 0, host_seconds = 0;
  for (auto _ : state) {
    pc::Ticks t = m.now();
    std::uint32_t ticks_before = m.bios.tick_count();
    Stamp from, to;
    stamp_at(m, t + 1, from);
    stamp_at(m, t + 1 + slice, to);
    m.run_until(t + 2 + slice);
    std::uint32_t ticks = (m.bios.tick_count() + pc::kTicksPerDay - ticks_before) % pc::kTicksPerDay;
    if (!to.taken || m.cpu.vector(0x08) != timer_hook || ticks < ticks_per_slice ||
        ticks > ticks_per_slice + 1) {
      state.SkipWithError("the idle machine did not run its ticks through ZIB");
      break;
    }
    state.SetIterationTime(seconds_between(from, to));
    host_seconds += seconds_between(from, to);
    virtual_seconds += pc::to_seconds(slice);
  }
  if (host_seconds > 0) state.counters["virtual_s_per_s"] = virtual_seconds / host_seconds;
}
BENCHMARK(BM_IdleWithZib)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zib::bench

BENCHMARK_MAIN();
