// How fast DOS runs on the simulated PC: host time per file read as ZIB's window makes them (a seek
// and a 68-byte read of the log), and virtual time per host time at the prompt, where DOS's console
// wait raises INT 28h at every tick.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/pc_setup.h"

namespace zib::app {
namespace {

// Reported as ns_per_read: host nanoseconds per seek and read through INT 21h.
void BM_SeekAndReadLogEntry(benchmark::State& state) {
  PcOptions options;
  Pc pc(options);
  std::ofstream(pc.drive_path() / "zib.log", std::ios::binary) << std::string(68 * 100, 'x');
  std::uint64_t reads = 0;
  pc.dos().register_program(
      {"READER", "C:\\READER.COM", 0x100, [&](pc::Machine& m, pc::Dos&, std::uint16_t psp) {
         auto seg = static_cast<std::uint16_t>(psp + 0x10);
         const char name[] = "C:\\ZIB.LOG";
         for (std::uint16_t i = 0; i < sizeof name; ++i) m.memory.write8(seg, i, name[i]);
         pc::Registers r;
         r.ax = 0x3D02;
         r.ds = seg;
         r.dx = 0;
         m.cpu.interrupt(0x21, r);
         std::uint16_t h = r.ax;
         for (std::uint32_t k = 0;; ++k) {
           r = {};
           r.ax = 0x4200;
           r.bx = h;
           r.dx = static_cast<std::uint16_t>(68 * (k % 100));
           m.cpu.interrupt(0x21, r);
           r = {};
           r.ax = 0x3F00;
           r.bx = h;
           r.cx = 68;
           r.ds = seg;
           r.dx = 0x100;
           m.cpu.interrupt(0x21, r);
           ++reads;
         }
       }});
  pc.dos().install_images();
  pc.machine().run_for(pc::milliseconds(100));
  pc::Ticks t = pc.machine().now();
  for (char c : std::string_view("reader")) t = pc.machine().keyboard.type_at(t, *pc::keystroke_for(c));
  pc.machine().keyboard.type_at(t, {pc::scan::kEnter, 0});
  pc.machine().run_for(pc::seconds(1));
  std::uint64_t before = reads;
  for (auto _ : state) pc.machine().run_for(pc::seconds(1));
  state.counters["ns_per_read"] = benchmark::Counter(
      static_cast<double>(reads - before) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SeekAndReadLogEntry)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reported as virtual_s_per_s: virtual seconds at the prompt per host second.
void BM_WaitingAtThePrompt(benchmark::State& state) {
  Pc pc(PcOptions{});
  const pc::Ticks slice = pc::seconds(10);
  double virtual_seconds = 0;
  for (auto _ : state) {
    pc.machine().run_for(slice);
    virtual_seconds += pc::to_seconds(slice);
  }
  state.counters["virtual_s_per_s"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WaitingAtThePrompt)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zib::app

BENCHMARK_MAIN();
