#include "zib/line/mf_detector.h"

#include "zib/line/adapter.h"
#include "zib/line/mf_reference.h"
#include "zib/line/tone_sampler.h"

namespace zib::line {

namespace {
std::int8_t add8(std::int8_t a, std::int8_t b) {
  return static_cast<std::int8_t>(
      static_cast<std::uint8_t>(static_cast<std::uint8_t>(a) + static_cast<std::uint8_t>(b)));
}
std::uint8_t u8(std::int8_t v) {
  return static_cast<std::uint8_t>(v);
}
}  // namespace

int pick_top_bin(const std::array<std::int8_t, 12>& acc) {
  int top = 0;
  for (int k = 1; k < 6; ++k)
    if (u8(acc[k]) > u8(acc[top])) top = k;
  return top;
}

// The closing steps on a copy in registers, written back once: the accumulators end as the bins
// with the first pick cleared, as the routine leaves them.
char pick_symbol(core::ResidentState& st) {
  std::array<std::int8_t, 12> acc = st.mf_accumulators;
  for (auto& a : acc) {  // negated where bit 7 is set, modulo 256, without a branch
    std::uint8_t negative = static_cast<std::uint8_t>(0 - (u8(a) >> 7));
    a = static_cast<std::int8_t>(static_cast<std::uint8_t>((u8(a) ^ negative) - negative));
  }
  for (int k = 0; k < 6; ++k) acc[k] = add8(acc[k], acc[6 + k]);
  int first = pick_top_bin(acc);
  acc[first] = 0;
  int second = pick_top_bin(acc);
  st.mf_accumulators = acc;
  int hi = first > second ? first : second;
  int lo = first > second ? second : first;
  return st.mf_digit_map[5 * hi + lo];
}

char detect_symbol(pc::Cpu& cpu, core::ResidentState& st) {
  cpu.out(st.mcr_port, mcr_value::kListen);
  st.mf_accumulators.fill(0);
  start_channel2(cpu, divisor::kSampling);
  // The sums stay in registers through the frame and go to the accumulators after the last sample.
  MfSums sums;
  for (int n = 0; n < kFrameSamples; ++n) {
    auto sample = wait_edge_sample(cpu, st, st.msr_port);
    if (!sample) {
      sums.store(st.mf_accumulators);
      return kNoClock;
    }
    sums.add(st.mf_reference_table[n], *sample);
  }
  sums.store(st.mf_accumulators);
  return pick_symbol(st);
}

}  // namespace zib::line
