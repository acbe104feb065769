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

void accumulate_sample(core::ResidentState& st, int n, bool sample) {
  if (!sample) return;
  for (int c = 0; c < kMfColumns; ++c)
    st.mf_accumulators[c] = add8(st.mf_accumulators[c], st.mf_reference_table[n][c]);
}

char pick_symbol(core::ResidentState& st) {
  auto& acc = st.mf_accumulators;
  for (auto& a : acc)
    if (u8(a) & 0x80) a = static_cast<std::int8_t>(static_cast<std::uint8_t>(-u8(a)));
  for (int k = 0; k < 6; ++k) acc[k] = add8(acc[k], acc[6 + k]);
  int first = pick_top_bin(acc);
  acc[first] = 0;
  int second = pick_top_bin(acc);
  int hi = first > second ? first : second;
  int lo = first > second ? second : first;
  return st.mf_digit_map[5 * hi + lo];
}

char detect_symbol(pc::Cpu& cpu, core::ResidentState& st) {
  cpu.out(st.mcr_port, mcr_value::kListen);
  st.mf_accumulators.fill(0);
  start_channel2(cpu, divisor::kSampling);
  for (int n = 0; n < kFrameSamples; ++n) {
    auto sample = wait_edge_sample(cpu, st, st.msr_port);
    if (!sample) return kNoClock;
    accumulate_sample(st, n, *sample);
  }
  return pick_symbol(st);
}

}  // namespace zib::line
