// ZIB's caller-number reception beside spandsp's Bell/R1 MF receiver (bench/reception): first the
// side-by-side tables, which depend only on the seed and the counts, then the host CPU each
// receiver needs per second of audio.
//
//   reception_bench [--seed=N] [--calls=N] [--noise-seconds=S] [--goal-calls=N] [--tables-only | --no-tables]
//                   [benchmark flags]
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "reception/linear_receiver.h"
#include "reception/reception.h"
#include "zib/core/resident_state.h"
#include "zib/line/mf_detector.h"
#include "zib/line/mf_reference.h"

namespace {

using namespace zib;

const phone::CallerCase kTypical{.level_dbm0 = -10, .snr_db = 20};

phone::CallerAudio one_second() {
  return phone::make_caller_audio(reception::number_frame(), phone::Cadence::exchange, kTypical, 1, 1.0);
}

// Each iteration decodes one second of audio: the time per iteration is the CPU per audio second.
void BM_ZibDetectorPerAudioSecond(benchmark::State& state) {
  const phone::Recording rec = phone::recording(one_second().samples);
  for (auto _ : state)
    for (int f = 0; f < 100; ++f)
      benchmark::DoNotOptimize(reception::detect_frame(rec, f * reception::kFramePeriod));
}
BENCHMARK(BM_ZibDetectorPerAudioSecond)->Unit(benchmark::kMicrosecond);

// The same without taking the samples: the detector's decisions on frames of bits taken before.
void BM_ZibDecisionsPerAudioSecond(benchmark::State& state) {
  const phone::Recording rec = phone::recording(one_second().samples);
  std::vector<std::array<bool, line::kFrameSamples>> frames(100);
  for (int f = 0; f < 100; ++f)
    for (int n = 0; n < line::kFrameSamples; ++n)
      frames[f][n] = rec.at(f * reception::kFramePeriod + (149 + 298 * n) / 1'193'182.0) > 0;
  core::ResidentState st;
  for (auto _ : state) {
    for (const auto& bits : frames) {
      st.mf_accumulators.fill(0);
      for (int n = 0; n < line::kFrameSamples; ++n) line::accumulate_sample(st, n, bits[n]);
      benchmark::DoNotOptimize(line::pick_symbol(st));
    }
  }
}
BENCHMARK(BM_ZibDecisionsPerAudioSecond)->Unit(benchmark::kMicrosecond);

void BM_SpandspPerAudioSecond(benchmark::State& state) {
  const std::vector<std::int16_t> pcm = phone::pcm16(one_second().samples);
  for (auto _ : state) benchmark::DoNotOptimize(reception::spandsp_receive(pcm));
}
BENCHMARK(BM_SpandspPerAudioSecond)->Unit(benchmark::kMicrosecond);

void BM_LinearPerAudioSecond(benchmark::State& state) {
  const std::vector<std::int16_t> pcm = phone::pcm16(one_second().samples);
  for (auto _ : state) benchmark::DoNotOptimize(reception::linear_receive(pcm));
}
BENCHMARK(BM_LinearPerAudioSecond)->Unit(benchmark::kMicrosecond);

// One whole reception on the simulated PC (machine, line and ZIB); host_per_audio_s is the host
// time per virtual second of it.
void BM_ZibOnPcReception(benchmark::State& state) {
  const phone::CallerAudio a =
      phone::make_caller_audio(reception::number_frame(), phone::Cadence::exchange, kTypical, 1, 3.0);
  double virtual_seconds = 0;
  for (auto _ : state)
    virtual_seconds += pc::to_seconds(reception::receive_on_pc(a.samples, 1, 1, 3.0).at(0).took);
  state.counters["host_per_audio_s"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZibOnPcReception)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

bool take_flag(const char* arg, const char* name, std::string& value) {
  std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  reception::Plan plan;
  bool tables_only = false, tables = true;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string v;
    if (take_flag(argv[i], "--seed", v)) {
      plan.seed = std::strtoull(v.c_str(), nullptr, 10);
    } else if (take_flag(argv[i], "--calls", v)) {
      plan.calls = std::atoi(v.c_str());
    } else if (take_flag(argv[i], "--noise-seconds", v)) {
      plan.noise_seconds = std::atof(v.c_str());
    } else if (take_flag(argv[i], "--goal-calls", v)) {
      plan.goal_calls = std::atoi(v.c_str());
    } else if (std::strcmp(argv[i], "--tables-only") == 0) {
      tables_only = true;
    } else if (std::strcmp(argv[i], "--no-tables") == 0) {
      tables = false;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (plan.calls < 1 || plan.goal_calls < 1 || plan.noise_seconds < 5) {
    std::cerr
        << "reception_bench: --calls and --goal-calls must be at least 1 and --noise-seconds at least 5\n";
    return 2;
  }
  if (tables) reception::print_tables(std::cout, plan);
  std::cout.flush();
  if (tables_only) return 0;
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
