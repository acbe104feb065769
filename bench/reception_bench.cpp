// ZIB's caller-number reception beside spandsp's Bell/R1 MF receiver (bench/reception): first the
// side-by-side tables, which depend only on the seed and the counts, then the host CPU each
// receiver needs per second of audio.
//
//   reception_bench [--seed=N] [--calls=N] [--noise-seconds=S] [--exchange-calls=N]
//                   [--memory-calls=N] [--goal-calls=N] [--tables-only | --no-tables] [benchmark flags]
//   reception_bench --matrix [--seed=N] [--acceptance-calls=N] [--sweep-calls=N] [--threads=N]
//
// --matrix prints the reception matrix (reception/matrix.h) alone, on --threads threads (all the
// host's by default).
#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tools/linear_receiver.h"
#include "reception/matrix.h"
#include "reception/reception.h"
#include "zib/core/mf_reference.h"
#include "zib/core/resident_state.h"
#include "zib/line/mf_detector.h"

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

using FrameBits = std::array<bool, line::kFrameSamples>;

// The one-bit samples of the second's 100 frames as ZIB reads them from CTS: at 149 + 298 n PIT
// clocks after each frame's start, the sign of the recording there, one bool per sample as
// wait_edge_sample() hands it to the detector.
std::vector<FrameBits> frame_bits(const phone::Recording& rec) {
  std::vector<FrameBits> frames(100);
  for (int f = 0; f < 100; ++f)
    for (int n = 0; n < line::kFrameSamples; ++n)
      frames[f][n] = rec.at(f * reception::kFramePeriod + (149 + 298 * n) / 1'193'182.0) > 0;
  return frames;
}

// detect_symbol()'s arithmetic on one frame of samples taken before: the samples one at a time
// into the octet sums, the magnitudes, the two picks and the map, the accumulators written back.
char decide(core::ResidentState& st, const FrameBits& bits) {
  int n = 0;
  return line::decide_frame(st, [&] { return std::optional<bool>(bits[n++]); });
}

// The same without taking the samples: the detector's decisions on frames of bits taken before.
void BM_ZibDecisionsPerAudioSecond(benchmark::State& state) {
  const auto frames = frame_bits(phone::recording(one_second().samples));
  core::ResidentState st;
  for (auto _ : state)
    for (const auto& bits : frames) benchmark::DoNotOptimize(decide(st, bits));
}
BENCHMARK(BM_ZibDecisionsPerAudioSecond)->Unit(benchmark::kMicrosecond);

void BM_SpandspPerAudioSecond(benchmark::State& state) {
  const std::vector<std::int16_t> pcm = phone::pcm16(one_second().samples);
  for (auto _ : state) benchmark::DoNotOptimize(reception::spandsp_receive(pcm));
}
BENCHMARK(BM_SpandspPerAudioSecond)->Unit(benchmark::kMicrosecond);

void BM_LinearPerAudioSecond(benchmark::State& state) {
  const std::vector<std::int16_t> pcm = phone::pcm16(one_second().samples);
  for (auto _ : state) benchmark::DoNotOptimize(app::tools::linear_receive(pcm));
}
BENCHMARK(BM_LinearPerAudioSecond)->Unit(benchmark::kMicrosecond);

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// ZIB's detector and spandsp's receiver on the same second of audio, each timed on this thread's
// CPU clock within one iteration, so that their ratio comes from one run on one machine state.
// Each side's input is made before the timed regions: for ZIB the 100 frames of one-bit samples
// (frame_bits), for spandsp the second as 8000 16-bit samples. Timed, each over kPasses passes of
// the second (a clock reading costs about a microsecond, more than ZIB's work on one second):
//   ZIB      decide() on each of the 100 frames, its symbol stored;
//   spandsp  bell_mf_rx() on the 8000 samples, then bell_mf_rx_get() for the digits it reports; its
//            state is made (bell_mf_rx_init) before the region and goes on from pass to pass.
// Counters, per second of audio:
//   detector_over_spandsp           ZIB's time over spandsp's;
//   zib_us, spandsp_us              each side's time, in microseconds;
//   reading_recording_over_spandsp  the earlier whole figure: ZIB's detector with its samples read
//                                   out of the recording inside the timed region, one pass
//                                   (detect_frame: an interpolation per sample, the benchmark's
//                                   stand-in for the line), over spandsp's time as above.
void BM_DetectorBesideSpandsp(benchmark::State& state) {
  constexpr int kPasses = 20;
  const phone::CallerAudio audio = one_second();
  const phone::Recording rec = phone::recording(audio.samples);
  const std::vector<std::int16_t> pcm = phone::pcm16(audio.samples);
  const auto frames = frame_bits(rec);
  core::ResidentState st;
  std::array<char, 100> symbols{};
  bell_mf_rx_state_t* rx = bell_mf_rx_init(nullptr, nullptr, nullptr);
  if (!rx) {
    state.SkipWithError("bell_mf_rx_init failed");
    return;
  }
  char digits[MAX_BELL_MF_DIGITS + 1];
  std::size_t reported = 0;
  double zib = 0, spandsp = 0, reading = 0;
  for (auto _ : state) {
    bell_mf_rx_init(rx, nullptr, nullptr);
    double t0 = thread_cpu_seconds();
    for (int pass = 0; pass < kPasses; ++pass) {
      for (std::size_t f = 0; f < frames.size(); ++f) symbols[f] = decide(st, frames[f]);
      benchmark::DoNotOptimize(symbols);
    }
    double t1 = thread_cpu_seconds();
    for (int pass = 0; pass < kPasses; ++pass) {
      bell_mf_rx(rx, pcm.data(), static_cast<int>(pcm.size()));
      reported += bell_mf_rx_get(rx, digits, MAX_BELL_MF_DIGITS);
      benchmark::DoNotOptimize(digits);
    }
    double t2 = thread_cpu_seconds();
    for (int f = 0; f < 100; ++f)
      benchmark::DoNotOptimize(reception::detect_frame(rec, f * reception::kFramePeriod));
    double t3 = thread_cpu_seconds();
    zib += (t1 - t0) / kPasses;
    spandsp += (t2 - t1) / kPasses;
    reading += t3 - t2;
  }
  bell_mf_rx_free(rx);
  benchmark::DoNotOptimize(reported);
  const double seconds = static_cast<double>(state.iterations());
  state.counters["detector_over_spandsp"] = zib / spandsp;
  state.counters["zib_us"] = 1e6 * zib / seconds;
  state.counters["spandsp_us"] = 1e6 * spandsp / seconds;
  state.counters["reading_recording_over_spandsp"] = reading / spandsp;
}
BENCHMARK(BM_DetectorBesideSpandsp)->Unit(benchmark::kMicrosecond);

// One whole reception on the simulated PC (machine, line and ZIB); host_per_audio_s is the host
// time per virtual second of it.
void BM_ZibOnPcReception(benchmark::State& state) {
  const phone::CallerAudio a =
      phone::make_caller_audio(reception::number_frame(), phone::Cadence::exchange, kTypical, 1, 3.0);
  // The recording is made once: bringing it to the line costs more than the reception itself.
  const auto rec = std::make_shared<const phone::Recording>(phone::recording(a.samples));
  double virtual_seconds = 0;
  for (auto _ : state) virtual_seconds += pc::to_seconds(reception::receive_on_pc(rec, 1, 1, 3.0).at(0).took);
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
  reception::MatrixPlan matrix;
  matrix.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bool tables_only = false, tables = true, matrix_only = false;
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
    } else if (take_flag(argv[i], "--exchange-calls", v)) {
      plan.exchange_calls = std::atoi(v.c_str());
    } else if (take_flag(argv[i], "--memory-calls", v)) {
      // The memory table's last row; the rows before it are 1 and a tenth of it.
      int most = std::atoi(v.c_str());
      plan.memory_calls = {1, std::max(1, most / 10), most};
    } else if (take_flag(argv[i], "--acceptance-calls", v)) {
      matrix.acceptance_calls = std::atoi(v.c_str());
    } else if (take_flag(argv[i], "--sweep-calls", v)) {
      matrix.sweep_calls = std::atoi(v.c_str());
    } else if (take_flag(argv[i], "--threads", v)) {
      matrix.threads = std::atoi(v.c_str());
    } else if (std::strcmp(argv[i], "--matrix") == 0) {
      matrix_only = true;
    } else if (std::strcmp(argv[i], "--tables-only") == 0) {
      tables_only = true;
    } else if (std::strcmp(argv[i], "--no-tables") == 0) {
      tables = false;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (plan.calls < 1 || plan.noise_seconds < 5 || plan.exchange_calls < 1 || plan.memory_calls.back() < 1 ||
      plan.goal_calls < 1 || matrix.acceptance_calls < 1 || matrix.sweep_calls < 1 || matrix.threads < 1) {
    std::cerr
        << "reception_bench: --calls, --exchange-calls, --memory-calls, --goal-calls, --acceptance-calls, "
           "--sweep-calls and --threads must be at least 1 and --noise-seconds at least 5\n";
    return 2;
  }
  if (matrix_only) {
    matrix.seed = plan.seed;
    reception::print_matrix(std::cout, matrix);
    return 0;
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
