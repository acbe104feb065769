#include "zib/line/mf_detector.h"

#include "zib/line/adapter.h"
#include "zib/line/tone_sampler.h"

namespace zib::line {

namespace {

std::uint8_t u8(std::int8_t v) {
  return static_cast<std::uint8_t>(v);
}

// The sums of the rows ZIB is loaded with, made when the program is built.
constexpr MfOctetSums kLoadedOctetSums{kMfReferenceTable};

// Each byte negated where its bit 7 is set, modulo 256 (80h stays 80h), without a branch: the
// byte's sign becomes 00h or FFh, the byte is complemented with it and the sign's 1 added. A
// complemented byte is at most 7Fh, so adding the 1 never carries into the next byte.
template <typename Word>
constexpr Word magnitudes(Word a) {
  constexpr Word kHigh = static_cast<Word>(0x8080808080808080ull);
  Word one = (a & kHigh) >> 7;
  return (a ^ (one * 0xFF)) + one;
}
static_assert(magnitudes<std::uint32_t>(0x80FF0178u) == 0x80010178u);

constexpr std::uint64_t kBinBytes = 0xFFFF'FFFF'FFFFull;  // bytes 0-5

// The pick as one maximum: bin k's key is its value above 5 - k, so that the largest value wins
// and, among equal values, the lowest bin. The six keys meet in a tree of maxima, not a chain.
constexpr unsigned top_bin(std::uint64_t bins) {
  auto key = [bins](unsigned k) { return static_cast<unsigned>(bins >> 8 * k & 0xFF) << 3 | (5 - k); };
  auto max = [](unsigned a, unsigned b) { return a > b ? a : b; };
  unsigned best = max(max(max(key(0), key(1)), max(key(2), key(3))), max(key(4), key(5)));
  return 5 - (best & 7);
}
static_assert(top_bin(0x0000'0000'0000) == 0 && top_bin(0x0001'0000'0000) == 4 &&
              top_bin(0x0102'0201'0201) == 1 && top_bin(0xFF00'0000'00AA) == 5);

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
  int top = 0;
  for (int k = 1; k < 6; ++k)
    if (u8(acc[k]) > u8(acc[top])) top = k;
  return top;
}

char pick_symbol(core::ResidentState& st) {
  return pick_symbol(st, MfSums(st.mf_accumulators));
}

// The closing steps in registers, written back once: bins 0-5 are the sine magnitudes plus the
// cosine magnitudes of bytes 6-11, each byte modulo 256.
char pick_symbol(core::ResidentState& st, const MfSums& sums) {
  std::uint64_t low = magnitudes(sums.columns().low);
  std::uint32_t high = magnitudes(sums.columns().high);
  std::uint64_t cosines = low >> 48 | std::uint64_t{high} << 16;
  std::uint64_t bins = MfSums::add_bytes(low & kBinBytes, cosines);
  unsigned first = top_bin(bins);
  bins &= ~(std::uint64_t{0xFF} << 8 * first);
  unsigned second = top_bin(bins);
  std::uint64_t left = bins | (low & ~kBinBytes);
  std::memcpy(st.mf_accumulators.data(), &left, 8);
  std::memcpy(st.mf_accumulators.data() + 8, &high, 4);
  unsigned hi = first > second ? first : second;
  unsigned lo = first > second ? second : first;
  return st.mf_digit_map[5 * hi + lo];
}

char detect_symbol(pc::Cpu& cpu, core::ResidentState& st) {
  cpu.out(st.mcr_port, mcr_value::kListen);
  st.mf_accumulators.fill(0);
  start_channel2(cpu, divisor::kSampling);
  // The sums stay in registers through the frame and go to the accumulators after the last sample.
  return decide_frame(st, [&] { return wait_edge_sample(cpu, st, st.msr_port); });
}

}  // namespace zib::line
