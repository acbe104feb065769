#include "app/tools/linear_receiver.h"

#include <spandsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace zib::app::tools {

namespace {

constexpr std::array<float, 6> kTones{700, 900, 1100, 1300, 1500, 1700};
// "?????1????23???456??7890???CD?" indexed by 5 x hi + lo, as ZIB's detector maps pairs.
constexpr std::string_view kPairs = "?????1????23???456??7890???CD?";

constexpr double kMinLevelDbm0 = -50;
constexpr double kMaxTwistDb = 10;
constexpr double kThirdBelowDb = 4.5;
constexpr double kMinShareOfBlock = 0.35;
constexpr std::size_t kBlocksPerSymbol = 4;  // the exchange's 40 ms

double power_ratio(double db) {
  return std::pow(10.0, db / 10);
}

// goertzel_result() of a sine at `dbm0` filling a block, as spandsp's header gives it.
double filter_level(double dbm0) {
  double a = kLinearBlock * 32768.0 / std::sqrt(2.0) * std::pow(10.0, (dbm0 - DBM0_MAX_SINE_POWER) / 20.0);
  return a * a;
}

// A Hann window over the block: a tone 2.5 % off its filter loses 1 dB instead of 2.75 dB, and
// leaks 23 dB instead of 17 dB below itself into the filter of its neighbour, 200 Hz away.
// Its mean is 1/2, so a windowed tone gives a quarter of the filter output of a bare one.
constexpr double kWindowGain = 0.25;
const std::array<double, kLinearBlock>& window() {
  static const std::array<double, kLinearBlock> w = [] {
    std::array<double, kLinearBlock> a{};
    for (int i = 0; i < kLinearBlock; ++i) a[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / kLinearBlock);
    return a;
  }();
  return w;
}

// The block's symbol, or 0 when it is none.
char block_symbol(std::array<goertzel_state_t, 6>& filters, const std::int16_t* x) {
  std::array<std::int16_t, kLinearBlock> windowed;
  for (int i = 0; i < kLinearBlock; ++i)
    windowed[i] = static_cast<std::int16_t>(std::lround(x[i] * window()[i]));
  std::array<double, 6> e{};
  for (std::size_t k = 0; k < filters.size(); ++k) {
    goertzel_update(&filters[k], windowed.data(), kLinearBlock);
    e[k] = goertzel_result(&filters[k]) / kWindowGain;
  }
  std::array<std::size_t, 6> order{0, 1, 2, 3, 4, 5};
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return e[a] > e[b]; });
  const double first = e[order[0]], second = e[order[1]], third = e[order[2]];
  if (second < filter_level(kMinLevelDbm0)) return 0;
  if (first > second * power_ratio(kMaxTwistDb)) return 0;
  if (third > second / power_ratio(kThirdBelowDb)) return 0;
  // A tone's filter output is the block length times its energy in the block.
  double energy = 0;
  for (int i = 0; i < kLinearBlock; ++i) {
    const double v = x[i];
    energy += v * v;
  }
  if ((first + second) / kLinearBlock < kMinShareOfBlock * energy) return 0;
  std::size_t lo = std::min(order[0], order[1]), hi = std::max(order[0], order[1]);
  return kPairs[5 * hi + lo];
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::string> frame_number(const std::string& frame, char* category) {
  std::string s = frame;
  for (std::size_t i = s.size(); i-- > 0;) {
    if (s[i] == 'D') {
      // The exchange compares with the symbol as sent, so a D never follows a D.
      if (i + 1 == s.size() || !is_digit(frame[i + 1])) return std::nullopt;
      s[i] = s[i + 1];
    } else if (!is_digit(s[i])) {
      return std::nullopt;
    }
  }
  if (s.size() < 2) return std::nullopt;
  if (category) *category = s[0];
  return std::string(s.rbegin(), s.rend() - 1);
}

LinearReading linear_receive(const std::vector<std::int16_t>& pcm) {
  goertzel_descriptor_t desc[6];
  std::array<goertzel_state_t, 6> filters{};
  for (std::size_t k = 0; k < kTones.size(); ++k) {
    make_goertzel_descriptor(&desc[k], kTones[k], kLinearBlock);
    goertzel_init(&filters[k], &desc[k]);
  }
  LinearReading r;
  std::vector<std::size_t> onset;  // the block where each symbol's run began
  char previous = 0;
  std::size_t run_start = 0;
  for (std::size_t b = 0; (b + 1) * kLinearBlock <= pcm.size(); ++b) {
    char s = block_symbol(filters, pcm.data() + b * kLinearBlock);
    if (s != previous) run_start = b;
    if (s && s == previous && (r.symbols.empty() || r.symbols.back() != s)) {
      r.symbols += s;
      onset.push_back(run_start);
    }
    previous = s;
  }

  // A frame's symbols follow each other every 40 ms, so from its C to its last digit it lasts four
  // blocks a symbol. A symbol missed or read twice would shift the digits and still make a number,
  // one digit short or long, but it leaves the frame a symbol too long or too short for its time;
  // half a symbol either way allows for where each run's first block falls. The closing C may come
  // later, after the pause that ends a round.
  auto in_step = [&](std::size_t c, std::size_t next) {
    const std::size_t symbols = next - c - 1;
    const auto span = static_cast<long>(onset[next - 1] - onset[c]);
    const auto expected = static_cast<long>(kBlocksPerSymbol * symbols);
    return symbols > 0 && std::labs(span - expected) <= static_cast<long>(kBlocksPerSymbol / 2) &&
           onset[next] - onset[next - 1] >= kBlocksPerSymbol - 1;
  };

  // Frames between C's; the number once two in a row are the same valid frame.
  std::string last;
  for (std::size_t c = r.symbols.find('C'); c != std::string::npos;) {
    std::size_t next = r.symbols.find('C', c + 1);
    if (next == std::string::npos) break;
    std::string frame = r.symbols.substr(c + 1, next - c - 1);
    char category = 0;
    std::optional<std::string> n = in_step(c, next) ? frame_number(frame, &category) : std::nullopt;
    if (n && frame == last) {
      r.number = n;
      r.category = category;
      break;
    }
    last = n ? frame : std::string();
    c = next;
  }
  return r;
}

}  // namespace zib::app::tools
