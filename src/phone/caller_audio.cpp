#include "phone/caller_audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "phone/mf_code.h"

namespace zib::phone {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kExchangeSymbol = 0.040;
constexpr double kBellTone = 0.068, kBellKp = 0.100, kBellGap = 0.068;
const double kPcmFullScale = sine_peak(3.14);

// Streams of the counter-based generator, one per use, so that changing one (say the noise)
// leaves the others as they were.
constexpr std::uint64_t kPhases = 0x5048415345ull, kNoise = 0x4E4F495345ull, kAlign = 0x414C49474Eull;

double gaussian(std::uint64_t seed, std::uint64_t i) {
  double u1 = unit(seed, 2 * i), u2 = unit(seed, 2 * i + 1);
  return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(kTwoPi * u2);
}

std::size_t sample_at_or_after(double seconds) {
  return static_cast<std::size_t>(std::max(0.0, std::ceil(seconds * kCallerAudioRate)));
}

}  // namespace

bool mf_tones(char symbol, double& low_hz, double& high_hz) {
  auto p = mf_pair(symbol);
  if (!p) return false;
  low_hz = p->low_hz;
  high_hz = p->high_hz;
  return true;
}

std::string CallerAudio::sent() const {
  std::string s;
  for (const SymbolSpan& x : spans) s += x.symbol;
  return s;
}

CallerAudio make_caller_audio(const std::string& frame, Cadence cadence, const CallerCase& c,
                              std::uint64_t seed, double seconds) {
  double lo = 0, hi = 0;
  if (frame.empty()) throw std::invalid_argument("caller audio: empty frame");
  for (char s : frame)
    if (!mf_tones(s, lo, hi)) throw std::invalid_argument(std::string("caller audio: no MF symbol ") + s);

  CallerAudio out;
  double align = unit(seed ^ kAlign, 0);
  if (cadence == Cadence::exchange) {
    // Enter the endless stream at a random point of the frame.
    double into = align * static_cast<double>(frame.size()) * kExchangeSymbol;
    auto k = static_cast<std::size_t>(into / kExchangeSymbol);
    for (double start = static_cast<double>(k) * kExchangeSymbol - into; start < seconds; ++k) {
      double end = start + kExchangeSymbol;
      out.spans.push_back({frame[k % frame.size()], std::max(start, 0.0), std::min(end, seconds)});
      start = end;
    }
  } else {
    double t = align * (kBellTone + kBellGap);
    for (char s : frame + 'C') {
      double on = s == 'C' ? kBellKp : kBellTone;
      out.spans.push_back({s, t, t + on});
      t += on + kBellGap;
    }
    seconds = std::max(seconds, t + kBellGap);
  }

  out.samples.assign(sample_at_or_after(seconds), 0.0f);
  const double scale = 1 + c.frequency_error;
  const double low_peak = sine_peak(c.level_dbm0 - c.twist_db / 2);
  const double high_peak = sine_peak(c.level_dbm0 + c.twist_db / 2);
  std::uint64_t index = 0;
  for (const SymbolSpan& span : out.spans) {
    mf_tones(span.symbol, lo, hi);
    const std::array<Tone, 2> tones{{
        {lo * scale + c.frequency_offset_hz, low_peak, kTwoPi * unit(seed ^ kPhases, 2 * index)},
        {hi * scale + c.frequency_offset_hz, high_peak, kTwoPi * unit(seed ^ kPhases, 2 * index + 1)},
    }};
    ++index;
    std::size_t end = std::min(sample_at_or_after(span.end), out.samples.size());
    for (std::size_t i = sample_at_or_after(span.start); i < end; ++i) {
      double t = static_cast<double>(i) / kCallerAudioRate - span.start;
      double v = 0;
      for (const Tone& x : tones) v += x.peak * std::sin(kTwoPi * x.hz * t + x.phase);
      out.samples[i] += static_cast<float>(v);
    }
  }
  if (c.snr_db) {
    // 0 dBm0 is a power of 1 in this scale.
    double sigma = std::sqrt(std::pow(10.0, (c.level_dbm0 - *c.snr_db) / 10));
    for (std::size_t i = 0; i < out.samples.size(); ++i)
      out.samples[i] += static_cast<float>(sigma * gaussian(seed ^ kNoise, i));
  }
  return out;
}

std::vector<float> noise_audio(double dbm0, std::uint64_t seed, double seconds) {
  std::vector<float> out(sample_at_or_after(seconds));
  double sigma = rms_amplitude(dbm0);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>(sigma * gaussian(seed ^ kNoise, i));
  return out;
}

std::vector<std::int16_t> pcm16(const std::vector<float>& samples) {
  std::vector<std::int16_t> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double v = std::round(samples[i] / kPcmFullScale * 32767.0);
    out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return out;
}

Recording recording(const std::vector<float>& samples) {
  std::vector<float> r(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) r[i] = static_cast<float>(samples[i] / kPcmFullScale);
  return Recording(std::move(r), kCallerAudioRate);
}

}  // namespace zib::phone
