// The caller-ID receiver on noisy, mistuned lines: the MF detector's symbol error rate per frame and
// the share of calls whose whole number is received correctly, swept over signal-to-noise ratio,
// tone level against a fixed noise floor, frequency error and twist; then the host time to
// simulate one complete reception.
//
// Symbol errors are counted on the scripted test line: each assigned pair held steady at random
// phases, plus white Gaussian noise drawn at every read of CTS, which at the 4 kHz sampling rate
// stands for noise of that power spread over 0 to 4 kHz. Whole numbers come through the real line:
// the exchange rings, ZIB seizes by Autolift, asks for the number and decodes it; the exchange's
// delay before each round is drawn from 40 to 50 ms per call, so the calls sample every alignment
// of ZIB's frames within the 40 ms symbols. SNR is the power of one tone over the total noise
// power from 0 to 4 kHz (for the exchange's noise, white to 8 kHz, that is its symbol power over
// its whole noise power).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>

#include "phone/line.h"
#include "support/zib_line_bench.h"
#include "zib/line/mf_detector.h"
#include "zib/line/number_receiver.h"

namespace {

using namespace zib;
using line::testing::LineBench;

struct Conditions {
  double snr_db = 40;   // per-tone power over total noise power
  double level_db = 0;  // tone level against the nominal noise floor (used when fixed_floor)
  bool fixed_floor = false;
  double freq_error = 0;  // relative, both tones
  double twist_db = 0;    // high tone over low tone
};

struct Signal {
  Conditions c;
  std::mt19937 rng;
  std::normal_distribution<double> noise{0.0, 1.0};
  double a_low = 1, a_high = 1, sigma = 0;

  Signal(const Conditions& cond, unsigned seed) : c(cond), rng(seed) {
    double level = std::pow(10.0, c.level_db / 20);
    double twist = std::pow(10.0, c.twist_db / 20);
    a_low = level / std::sqrt(twist);
    a_high = level * std::sqrt(twist);
    // Noise power against the geometric mean tone power (nominal level when fixed_floor).
    double tone_power = (c.fixed_floor ? 1.0 : level * level) / 2;
    sigma = std::sqrt(tone_power / std::pow(10.0, c.snr_db / 10));
  }
  double pair(char symbol, double t, double p1, double p2) {
    double f1, f2;
    double v = 0;
    if (line::testing::mf_pair(symbol, f1, f2)) {
      double k = 2 * std::numbers::pi * (1 + c.freq_error);
      v = a_low * std::sin(k * f1 * t + p1) + a_high * std::sin(k * f2 * t + p2);
    }
    return v + sigma * noise(rng);
  }
};

// Per-frame detection of every assigned pair at random phases.
double symbol_error_rate(const Conditions& c, int frames_per_symbol, unsigned seed) {
  LineBench b;
  auto sig = std::make_shared<Signal>(c, seed);
  std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
  const std::string symbols = "1234567890CD";
  int wrong = 0, total = 0;
  b.run_cli(
      [&] {
        for (char s : symbols) {
          for (int i = 0; i < frames_per_symbol; ++i) {
            double p1 = phase(sig->rng), p2 = phase(sig->rng);
            b.line.audio = [sig, s, p1, p2](double t) { return sig->pair(s, t, p1, p2); };
            wrong += line::detect_symbol(b.m.cpu, b.st) != s;
            ++total;
          }
        }
      },
      pc::seconds(60));
  return static_cast<double>(wrong) / total;
}

// One call from 2334567 through the exchange, seized by Autolift; true when the whole number came.
bool receive_call(const Conditions& c, unsigned seed, std::optional<double> line_noise_dbm0 = {},
                  double* virtual_seconds = nullptr) {
  line::testing::Resident r;
  phone::Line pl(r.m, 1, seed);
  r.install();
  std::mt19937 rng(seed);
  phone::IncomingCall call;
  call.number = "2334567";
  call.level_dbm0 = -10 + c.level_db;
  call.twist_db = c.twist_db;
  call.frequency_error = c.freq_error;
  if (!c.fixed_floor) call.snr_db = c.snr_db;
  call.send_delay = pc::microseconds(std::uniform_real_distribution<double>(40'000, 50'000)(rng));
  if (line_noise_dbm0) pl.set_noise(line_noise_dbm0);
  pl.place_call(call);
  while (!r.st.number_pending && r.m.now() < pc::seconds(5)) r.m.run_for(pc::milliseconds(20));
  if (virtual_seconds) *virtual_seconds = pc::to_seconds(r.m.now());
  auto& nb = r.st.received_number;
  return r.st.number_pending && std::string(nb.begin(), nb.begin() + 8) == "2334567 ";
}

double call_success_rate(const Conditions& c, int calls, unsigned seed) {
  // Level is swept against a fixed line noise 30 dB below the nominal -10 dBm0 tones.
  std::optional<double> floor;
  if (c.fixed_floor) floor = -10 - c.snr_db - 3;  // per-tone power is 3 dB below the symbol's
  int good = 0;
  for (int i = 0; i < calls; ++i) good += receive_call(c, seed + static_cast<unsigned>(i), floor);
  return static_cast<double>(good) / calls;
}

void print_row(const char* label, double value, const Conditions& c) {
  constexpr int kFramesPerSymbol = 10, kCalls = 20;
  std::printf("  %-22s %8.2f   %6.3f   %6.2f\n", label, value, symbol_error_rate(c, kFramesPerSymbol, 7),
              call_success_rate(c, kCalls, 100));
  std::fflush(stdout);
}

void print_sweeps() {
  std::printf(
      "MF reception through the simulated line (symbol error rate per frame, share of calls\n"
      "whose whole number 2334567 is received)\n\n");
  std::printf("  %-22s %8s   %6s   %6s\n", "condition", "value", "SER", "calls");
  for (double snr : {30.0, 20.0, 10.0, 6.0, 3.0, 0.0, -3.0, -6.0})
    print_row("SNR (dB)", snr, {.snr_db = snr});
  for (double level : {0.0, -10.0, -20.0, -25.0, -30.0})
    print_row("level, floor -30 dB", level, {.snr_db = 30, .level_db = level, .fixed_floor = true});
  for (double fe : {-0.025, -0.015, 0.0, 0.015, 0.025})
    print_row("freq. error (%)", 100 * fe, {.snr_db = 20, .freq_error = fe});
  for (double tw : {-6.0, -3.0, 0.0, 3.0, 6.0}) print_row("twist (dB)", tw, {.snr_db = 20, .twist_db = tw});
  std::printf("\n");
}

// Host time to simulate one call from the first ring to the decoded number.
void BM_OneReception(benchmark::State& state) {
  unsigned seed = 1;
  double virt = 0;
  for (auto _ : state) benchmark::DoNotOptimize(receive_call({.snr_db = 30}, seed++, {}, &virt));
  state.counters["virtual_s"] = virt;
}
BENCHMARK(BM_OneReception)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  print_sweeps();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
