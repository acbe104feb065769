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

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tools/linear_receiver.h"
#include "reception/matrix.h"
#include "reception/reception.h"
#include "support/calls.h"
#include "zib/core/mf_reference.h"
#include "zib/core/resident_state.h"
#include "zib/line/mf_detector.h"

namespace {

using namespace zib;

const phone::CallerCase kTypical{.level_dbm0 = -10, .snr_db = 20};

phone::CallerAudio one_second() {
  return phone::make_caller_audio(reception::number_frame(), phone::Cadence::exchange, kTypical, 1, 1.0);
}

// The number once in the Bell/R1 cadence other MF receivers are built for, at the same level and noise.
phone::CallerAudio bell_cadence() {
  return phone::make_caller_audio(reception::number_frame(), phone::Cadence::bell, kTypical, 2, 0);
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

// spandsp's receiver on the cadence it is built for (see BM_ReceptionBesideSpandsp), per second
// of that audio.
void BM_SpandspPerAudioSecond(benchmark::State& state) {
  const phone::CallerAudio bell = bell_cadence();
  const std::vector<std::int16_t> pcm = phone::pcm16(bell.samples);
  for (auto _ : state) benchmark::DoNotOptimize(reception::spandsp_receive(pcm));
  state.counters["host_per_audio_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(bell.samples.size()) /
                             phone::kCallerAudioRate,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpandspPerAudioSecond)->Unit(benchmark::kMicrosecond);

void BM_LinearPerAudioSecond(benchmark::State& state) {
  const std::vector<std::int16_t> pcm = phone::pcm16(one_second().samples);
  for (auto _ : state) benchmark::DoNotOptimize(app::tools::linear_receive(pcm));
}
BENCHMARK(BM_LinearPerAudioSecond)->Unit(benchmark::kMicrosecond);

// ZIB's whole reception beside spandsp's receiver, each on the cadence it decodes, both at
// -10 dBm0 with noise 20 dB down:
//   zib        one whole reception by receive_number() on the simulated PC of a call from 2334567
//              through the simulated exchange (its delay pinned where every digit is read, as in
//              the held call): the request tone, the exchange's 40 ms symbols back to back
//              through the subscriber's loop (-10 dBm0 the lower tone of each pair as sent, white
//              noise 20 dB below a symbol), CTS sampled through the adapter's receive path and the
//              UART at the PIT's pace, the detector, the receiver's rules; timed on the machine
//              thread's CPU clock from the call to its return, over the virtual seconds inside it;
//              each run checks that the number came out right;
//   spandsp    the caller-audio generator's Bell/R1 cadence of the same number (68 ms tones with
//              68 ms gaps, a KP of 100 ms, once through the frame and a closing KP; -10 dBm0 the
//              mean of the two tones, noise 20 dB below one tone) as 16-bit PCM, through
//              spandsp_receive() (bell_mf_rx_init, bell_mf_rx, bell_mf_rx_get) over kPasses passes
//              on this thread's CPU clock, over the audio's seconds; each pass checks that it
//              reported the frame and the KP, nothing else;
//   decisions  ZIB's per-frame decision arithmetic alone, no reception: decide_frame() on the 100
//              frames of one-bit samples of a second of the generator's exchange cadence (as above,
//              40 ms symbols), taken before (frame_bits), over kPasses passes.
// Counters, host CPU per second of each one's audio: zib_us, spandsp_us, decisions_us, and
// zib_over_spandsp. A run whose check fails reports an error in place of its figures.
void BM_ReceptionBesideSpandsp(benchmark::State& state) {
  constexpr int kPasses = 20;
  phone::IncomingCall call = test_support::call_from_2334567();
  call.snr_db = 20;
  const phone::CallerAudio bell = bell_cadence();
  const std::vector<std::int16_t> pcm = phone::pcm16(bell.samples);
  const std::string closed = reception::number_frame() + 'C';
  const auto frames = frame_bits(phone::recording(one_second().samples));
  core::ResidentState st;
  std::array<char, 100> symbols{};
  double zib = 0, listened = 0, spandsp = 0, decisions = 0;
  for (auto _ : state) {
    reception::PcReception r = reception::receive_from_exchange(call, 1);
    if (!r.ok || r.number != std::string(reception::kNumber) + ' ') {
      state.SkipWithError("ZIB's reception on the PC did not receive the number");
      return;
    }
    zib += r.host_cpu;
    listened += pc::to_seconds(r.took);
    for (int pass = 0; pass < kPasses; ++pass) {
      double t0 = reception::thread_cpu_seconds();
      std::string got = reception::spandsp_receive(pcm);
      spandsp += reception::thread_cpu_seconds() - t0;
      if (got != closed) {
        state.SkipWithError("spandsp did not report the frame and its KP");
        return;
      }
    }
    double t0 = reception::thread_cpu_seconds();
    for (int pass = 0; pass < kPasses; ++pass) {
      for (std::size_t f = 0; f < frames.size(); ++f) symbols[f] = decide(st, frames[f]);
      benchmark::DoNotOptimize(symbols);
    }
    decisions += reception::thread_cpu_seconds() - t0;
  }
  const double runs = static_cast<double>(state.iterations());
  const double bell_seconds = static_cast<double>(bell.samples.size()) / phone::kCallerAudioRate;
  const double zib_per_s = zib / listened, spandsp_per_s = spandsp / (runs * kPasses * bell_seconds);
  state.counters["zib_us"] = 1e6 * zib_per_s;
  state.counters["spandsp_us"] = 1e6 * spandsp_per_s;
  state.counters["decisions_us"] = 1e6 * decisions / (runs * kPasses);
  state.counters["zib_over_spandsp"] = zib_per_s / spandsp_per_s;
}
BENCHMARK(BM_ReceptionBesideSpandsp)->Unit(benchmark::kMillisecond);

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
