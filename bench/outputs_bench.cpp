// What the outputs cost: host time to draw and compress the 80x25 screen, to turn a minute of the
// speaker's log into 44.1 kHz samples, and what recording a trace adds to a CTS sample while a
// call sends its number (against phone_bench's figure without it).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/outputs/font.h"
#include "app/outputs/screen_picture.h"
#include "app/outputs/sound.h"
#include "app/outputs/trace.h"
#include "pc/machine.h"
#include "phone/line.h"

namespace zib::app {
namespace {

void BM_ScreenPicture(benchmark::State& state) {
  pc::Machine m;
  for (std::uint16_t i = 0; i < 80 * 25; ++i) {
    m.memory.write8(pc::kColourTextSegment, static_cast<std::uint16_t>(2 * i), static_cast<std::uint8_t>(i));
    m.memory.write8(pc::kColourTextSegment, static_cast<std::uint16_t>(2 * i + 1),
                    static_cast<std::uint8_t>(i >> 3));
  }
  const ConsoleFont font = ConsoleFont::load(kDefaultFontPath);
  const auto path = std::filesystem::temp_directory_path() / "zib-bench-screen.png";
  for (auto _ : state) write_png(path, draw_screen(snapshot(m.video), font));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ScreenPicture)->Unit(benchmark::kMillisecond);

// A minute of the hold's speaker warble: the divisor changes every 55 ms.
void BM_SpeakerMinute(benchmark::State& state) {
  std::vector<pc::SpeakerChange> log;
  for (int i = 0; i < 1092; ++i) log.push_back({pc::timer_ticks(i), true, i % 2 ? 1600u : 1744u});
  for (auto _ : state) benchmark::DoNotOptimize(speaker_samples(log, 0, pc::seconds(60)));
}
BENCHMARK(BM_SpeakerMinute)->Unit(benchmark::kMillisecond);

// Reported as ns_per_sample, as in phone_bench's BM_CtsSampleDuringMf.
void BM_CtsSampleWhileTracing(benchmark::State& state) {
  constexpr std::uint16_t kMcr = pc::Uart::kCom1 + 4, kMsr = pc::Uart::kCom1 + 6;
  pc::Machine m;
  phone::Line line(m, 1, 1);
  TraceRecorder recorder(m, 1);
  phone::IncomingCall call;
  call.start = phone::StartMode::at_answer;
  call.snr_db = 20;
  call.frames_per_request = 1000;
  line.place_call(call);
  m.start([&] {
    m.cpu.out(kMcr, 0x02);
    for (;;) m.cpu.in(kMsr);
  });
  std::uint64_t before = m.cpu.port_accesses();
  for (auto _ : state) m.run_for(pc::milliseconds(100));
  double reads = static_cast<double>(m.cpu.port_accesses() - before);
  state.counters["ns_per_sample"] =
      benchmark::Counter(reads * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CtsSampleWhileTracing)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zib::app

BENCHMARK_MAIN();
