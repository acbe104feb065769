// What the outputs cost: host time to draw and compress the 80x25 screen and to turn a minute of
// the speaker's log into 44.1 kHz samples. What a trace recorder adds to each CTS sample is in
// phone_bench (BM_CtsSampleDuringMf/tracing:1).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/outputs/font.h"
#include "app/outputs/screen_picture.h"
#include "app/outputs/sound.h"
#include "pc/machine.h"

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

}  // namespace
}  // namespace zib::app

BENCHMARK_MAIN();
