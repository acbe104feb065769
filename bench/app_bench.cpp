// The terminal front end's cost per frame: drawing a whole page (start-up, resize, blink change)
// and the common frame where one row changed, and decoding a burst of typed keys.
#include <benchmark/benchmark.h>

#include "app/terminal/keyboard.h"
#include "app/terminal/screen.h"

namespace {

zib::app::TextScreen busy_screen() {
  zib::app::TextScreen s;
  for (int i = 0; i < zib::app::TextScreen::kRows * zib::app::TextScreen::kColumns; ++i) {
    s.cells[i] = static_cast<std::uint16_t>(((i * 7) & 0xFF) | (((i / 3) & 0xFF) << 8));
  }
  return s;
}

void BM_RenderFullPage(benchmark::State& state) {
  const auto s = busy_screen();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = zib::app::render(nullptr, s);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderFullPage);

void BM_RenderOneRowChanged(benchmark::State& state) {
  const auto a = busy_screen();
  auto b = a;
  b.set(12, 40, 'X', 0x1F);
  for (auto _ : state) benchmark::DoNotOptimize(zib::app::render(&a, b));
}
BENCHMARK(BM_RenderOneRowChanged);

void BM_DecodeKeys(benchmark::State& state) {
  std::string burst;
  for (int i = 0; i < 32; ++i) burst += "ab\x1b[A\x1b[21;5~\x1bOP\x1b\x0b";
  for (auto _ : state) benchmark::DoNotOptimize(zib::app::decode_keys(burst, true));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * burst.size()));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace

BENCHMARK_MAIN();
