#include "zib/line/mf_detector.h"

#include "zib/core/code_time.h"
#include "zib/line/adapter.h"
#include "zib/line/tone_sampler.h"

namespace zib::line {

namespace {

// The sums of the rows ZIB is loaded with, made when the program is built.
constexpr MfOctetSums kLoadedOctetSums{kMfReferenceTable};

}  // namespace

const MfOctetSums& mf_octet_sums(const MfReferenceTable& rows) {
  if (std::memcmp(rows.data(), kLoadedOctetSums.rows().data(), sizeof rows) == 0) [[likely]]
    return kLoadedOctetSums;
  static_assert(sizeof(MfReferenceTable) == kFrameSamples * kMfColumns, "the rows are 480 plain bytes");
  thread_local std::optional<MfOctetSums> other;
  if (!other || std::memcmp(rows.data(), other->rows().data(), sizeof rows) != 0) other.emplace(rows);
  return *other;
}

int pick_top_bin(const std::array<std::int8_t, 12>& acc) {
  std::uint64_t bins = 0;
  std::memcpy(&bins, acc.data(), 6);
  return static_cast<int>(detail::top_bin(bins));
}

char pick_symbol(core::ResidentState& state) {
  return pick_symbol(state, MfSums(state.mf_accumulators));
}

char detect_symbol(pc::Cpu& cpu, core::ResidentState& state) {
  cpu.out(state.mcr_port, mcr_value::kListen);
  state.mf_accumulators.fill(0);
  cpu.execute(core::code_time::kFrameSetup);
  start_channel2(cpu, divisor::kSampling);
  // The sums stay in registers through the frame and go to the accumulators after the last sample.
  char symbol = decide_frame(state, [&] {
    std::optional<bool> high = wait_edge_sample(cpu, state, state.msr_port);
    if (high) cpu.execute(*high ? core::code_time::kMfSampleHigh : core::code_time::kMfSampleLow);
    return high;
  });
  if (symbol != kNoClock) cpu.execute(core::code_time::kFrameClose);
  return symbol;
}

}  // namespace zib::line
