#include "phone/audio.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace zib::phone {

// The factor sqrt(2) turns r.m.s. into peak: 0 dBm0 gives 1.414 and +3.14 dBm0 gives about 2.03.
double sine_peak(double dbm0) {
  return std::numbers::sqrt2 * std::pow(10.0, dbm0 / 20.0);
}
double rms_amplitude(double dbm0) {
  return std::pow(10.0, dbm0 / 20.0);
}

std::uint64_t mix(std::uint64_t seed, std::uint64_t index) {
  // splitmix64 finaliser over a combination of both words
  std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + index + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // a second round so that neighbouring seeds with neighbouring indices do not collide
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double unit(std::uint64_t seed, std::uint64_t index) {
  // The shift leaves 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53 and
  // never 1. Both gaussian() functions rely on this to keep their logarithm finite.
  return static_cast<double>(mix(seed, index) >> 11) * 0x1.0p-53;
}

namespace {

// The converter's best setting passes 97 % of the band (its medium one 90 %): white noise that
// fills the channel to its edge keeps all but 0.2 dB of its power.
std::vector<float> convert(const std::vector<float>& in, double ratio) {
  if (in.empty()) return {};
  // One frame more than the rounded-up length, so 100 samples at ratio 8 get room for 801; the
  // resize below cuts this to what the converter really produced.
  std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(in.size()) * ratio)) + 1);
  SRC_DATA d{};
  d.data_in = in.data();
  d.input_frames = static_cast<long>(in.size());
  d.data_out = out.data();
  d.output_frames = static_cast<long>(out.size());
  d.src_ratio = ratio;
  if (int e = src_simple(&d, SRC_SINC_BEST_QUALITY, 1); e != 0)
    throw std::invalid_argument(std::string("the converter fails: ") + src_strerror(e));
  out.resize(static_cast<std::size_t>(d.output_frames_gen));
  return out;
}

// The converter's best filter reaches some 143 samples either side of the instant it gives, at the
// lower of the two rates (its coefficients span that many zero crossings).
constexpr double kConverterReach = 150;

// Grid points that the first `played` samples at `rate_hz` give, of `grid`: through the last
// sample's instant and one point more, between which it is read.
std::vector<float> cut_grid(std::vector<float> grid, std::size_t played, double rate_hz) {
  const double points =
      std::floor(static_cast<double>(played) / rate_hz * Recording::kChannelRate * Recording::kGridPerSample);
  grid.resize(std::min(grid.size(), static_cast<std::size_t>(points) + 2));
  return grid;
}

}  // namespace

std::size_t converter_context(double rate_hz) {
  const double per_channel_sample = rate_hz / Recording::kChannelRate;
  // On the way to the channel the filter reaches across the lower rate's samples; on to the grid,
  // across the channel's.
  return static_cast<std::size_t>(
             std::ceil(kConverterReach * (std::max(1.0, per_channel_sample) + per_channel_sample))) +
         2;
}

std::vector<float> to_channel_rate(std::vector<float> samples, double rate_hz, std::size_t played) {
  std::vector<float> out = to_channel_rate(std::move(samples), rate_hz);
  const double points = std::ceil(static_cast<double>(played) / rate_hz * Recording::kChannelRate);
  out.resize(std::min(out.size(), static_cast<std::size_t>(points)));
  return out;
}

std::vector<float> to_channel_rate(std::vector<float> samples, double rate_hz) {
  // Written as a negated comparison so that a NaN rate is refused as well.
  if (!(rate_hz > 0)) throw std::invalid_argument("a recording's sample rate must be positive");
  const double ratio = Recording::kChannelRate / rate_hz;
  if (!src_is_valid_ratio(ratio)) {
    std::ostringstream m;
    m << "a rate of " << rate_hz << " Hz is too far from the line's 8000 Hz for the converter";
    throw std::invalid_argument(m.str());
  }
  // Samples already at the channel's rate are returned untouched and do not pass through the
  // converter's filter.
  return rate_hz == Recording::kChannelRate ? samples : convert(samples, ratio);
}

// samples is copied into to_channel_rate(), not moved: size_ is initialised after grid_ and must
// still see the original length, from which the duration is computed.
Recording::Recording(std::vector<float> samples, double rate_hz)
    : grid_(convert(to_channel_rate(samples, rate_hz), kGridPerSample)),
      size_(samples.size()),
      rate_(rate_hz) {}

Recording::Recording(std::vector<float> samples, double rate_hz, std::size_t played)
    : size_(std::min(played, samples.size())), rate_(rate_hz) {
  grid_ = cut_grid(convert(to_channel_rate(std::move(samples), rate_hz), kGridPerSample), size_, rate_hz);
}

Recording Recording::with_grid(std::vector<float> grid) const {
  Recording r = *this;
  r.grid_ = std::move(grid);
  return r;
}

double Recording::at(double s) const {
  // Negative times must be turned away before the cast to an unsigned index below.
  if (s < 0 || s >= duration_seconds() || grid_.empty()) return 0;
  // For s = 0.00101 this gives x = 64.64, read between grid points 64 and 65 with weight 0.64 on
  // the second.
  double x = s * kChannelRate * kGridPerSample;
  auto i = static_cast<std::size_t>(x);
  // The grid's length is what the converter generated and need not match the duration exactly, so
  // an instant past its last pair holds the last point.
  if (i + 1 >= grid_.size()) return grid_.back();
  double frac = x - static_cast<double>(i);
  return grid_[i] + (grid_[i + 1] - grid_[i]) * frac;
}

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kSyllableSeconds = 0.18;
const double kFullScale = sine_peak(kFullScaleDbm0);

// Box-Muller transform. Each cell uses the two indexes 2 * cell and 2 * cell + 1, so no two cells
// share a draw.
double gaussian(std::uint64_t seed, std::uint64_t cell) {
  double u1 = unit(seed, 2 * cell), u2 = unit(seed, 2 * cell + 1);
  return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(kTwoPi * u2);
}

// Harmonics 1..6 with 1/n amplitudes; their power sum is 1.49, so scale to the r.m.s. level.
double harmonic_scale(const Voice& v) {
  return v.rms * std::numbers::sqrt2 / std::sqrt(1.4914);
}

}  // namespace

double noise_cell(const Noise& n, std::uint64_t cell) {
  return n.rms * gaussian(n.seed, cell);
}

Syllable syllable_at(const Voice& v, double t) {
  auto k = static_cast<std::uint64_t>(t / kSyllableSeconds);
  std::uint64_t h = mix(v.seed, k);
  if (h % 10 < 3) return {};
  double u = t / kSyllableSeconds - static_cast<double>(k);
  return {90.0 + static_cast<double>((h >> 8) % 160), std::sin(std::numbers::pi * u)};
}

Harmonics harmonics_of(double f0, const Response& path) {
  Harmonics h;
  for (int n = 1; n <= kVoiceHarmonics; ++n) {
    std::complex<double> g = path(f0 * n);
    h.gain[n - 1] = std::abs(g);
    h.phase[n - 1] = std::arg(g);
    h.turn_cos[n - 1] = std::cos(n * 1.3 + h.phase[n - 1]);
    h.turn_sin[n - 1] = std::sin(n * 1.3 + h.phase[n - 1]);
  }
  return h;
}

double voice_at(const Voice& v, double t, const Response& path) {
  Syllable syl = syllable_at(v, t);
  if (syl.f0 == 0) return 0;
  return voice_at(v, t, syl, harmonics_of(syl.f0, path));
}

double voice_at(const Voice& v, double t, const Syllable& syl, const Harmonics& h) {
  if (syl.f0 == 0) return 0;
  double s = 0;
  for (int n = 1; n <= kVoiceHarmonics; ++n)
    s += h.gain[n - 1] * std::sin(kTwoPi * syl.f0 * n * t + n * 1.3 + h.phase[n - 1]) / n;
  return harmonic_scale(v) * syl.envelope * s;
}

NearValue voice_near(const Voice& v, double t, const Syllable& syl, const Harmonics& h) {
  if (syl.f0 == 0) return {};
  const double theta = kTwoPi * syl.f0 * t;
  const double s1 = std::sin(theta), c1 = std::cos(theta);
  double s = s1, c = c1, sum = 0, peak = 0;
  for (int n = 1; n <= kVoiceHarmonics; ++n) {
    sum += h.gain[n - 1] * (s * h.turn_cos[n - 1] + c * h.turn_sin[n - 1]) / n;
    peak += h.gain[n - 1] / n;
    const double next = s * c1 + c * s1;
    c = c * c1 - s * s1;
    s = next;
  }
  const double scale = harmonic_scale(v) * syl.envelope;
  // Both sides round their angles, which reach 2 pi f0 6 t plus a few radians, to a few of a
  // double's last places; the angle sum adds a few more each step and the sums theirs: 64 of
  // them on the largest angle and on 16 radians besides is ample for all of it.
  const double places = 64 * 0x1p-52 * (kTwoPi * syl.f0 * kVoiceHarmonics * std::abs(t) + 16);
  return {scale * sum, std::abs(scale) * peak * places};
}

double voice_peak(const Voice& v, const Syllable& syl, const Harmonics& h) {
  double s = 0;
  for (int n = 1; syl.f0 != 0 && n <= kVoiceHarmonics; ++n) s += h.gain[n - 1] / n;
  return harmonic_scale(v) * syl.envelope * s;
}

double evaluate(const Source& source, double t, const SubscriberLoop& loop) {
  struct Visitor {
    double t;
    const SubscriberLoop& loop;
    double operator()(const std::vector<Tone>& tones) const {
      double s = 0;
      for (const Tone& x : tones) s += x.peak * std::sin(kTwoPi * x.hz * t + x.phase);
      return s;
    }
    double operator()(const Voice& v) const {
      return voice_at(v, t, [this](double hz) { return loop.tabled(hz); });
    }
    double operator()(const Noise& n) const {
      return noise_cell(n, static_cast<std::uint64_t>(t * kNoiseCellHz));
    }
    double operator()(const Playback& p) const {
      return p.recording ? p.gain * kFullScale * p.recording->at(t) : 0.0;
    }
  };
  return std::visit(Visitor{t, loop}, source);
}

std::size_t LineAudio::add(Segment s) {
  if (next_index_ > 0 && s.start < last_start_)
    throw std::logic_error("line audio: segments must be added in order of their start");
  if (auto* tones = std::get_if<std::vector<Tone>>(&s.source)) {
    for (Tone& x : *tones) {
      std::complex<double> h = loop_.response(x.hz);
      x.peak *= std::abs(h);
      x.phase += std::arg(h);
    }
  }
  last_start_ = s.start;
  ++segment_changes_;
  std::size_t index = next_index_++;
  if (s.end == kForever) {
    unbounded_.emplace_back(index, std::move(s));
    return index;
  }
  pc::Ticks latest = std::max(latest_end_.empty() ? 0 : latest_end_.back(), s.end);
  segments_.push_back(std::move(s));
  segment_index_.push_back(index);
  latest_end_.push_back(latest);
  return index;
}

void LineAudio::end_segment(std::size_t index, pc::Ticks when) {
  Segment* s = nullptr;
  for (auto& [i, seg] : unbounded_)
    if (i == index) s = &seg;
  if (!s) {
    auto it = std::lower_bound(segment_index_.begin(), segment_index_.end(), index);
    if (it == segment_index_.end() || *it != index) return;
    s = &segments_[static_cast<std::size_t>(it - segment_index_.begin())];
  }
  s->end = std::clamp(when, s->start, s->end);
  ++segment_changes_;
}

// Steps must arrive in time order, because at() and forget_before() search them by time.
void LineAudio::add_transmit_step(pc::Ticks when, int step) {
  steps_.emplace_back(when, step);
}

namespace {
// Memory given back once what is kept is well below what is held, so a burst of activity does not
// leave its peak allocated for the rest of the run.
template <typename V>
void erase_front(V& v, std::ptrdiff_t n) {
  v.erase(v.begin(), v.begin() + n);
  // The extra 64 keeps small vectors from being reallocated again and again: with 10 elements
  // left, only a capacity above 84 is given back.
  if (v.capacity() > 2 * v.size() + 64) v.shrink_to_fit();
}
}  // namespace

void LineAudio::forget_before(pc::Ticks horizon) {
  // latest_end_ never falls, so the segments that all ended by the horizon are a prefix.
  ++segment_changes_;
  auto dead = static_cast<std::ptrdiff_t>(std::upper_bound(latest_end_.begin(), latest_end_.end(), horizon) -
                                          latest_end_.begin());
  erase_front(segments_, dead);
  erase_front(segment_index_, dead);
  erase_front(latest_end_, dead);
  std::erase_if(unbounded_, [horizon](const auto& u) { return u.second.end <= horizon; });
  if (horizon > kStepMemory + 1) {  // a tick more than at() ever looks back
    auto old = std::lower_bound(steps_.begin(), steps_.end(), horizon - kStepMemory - 1,
                                [](const auto& e, pc::Ticks t) { return e.first < t; });
    steps_forgotten_ += static_cast<std::uint64_t>(old - steps_.begin());
    erase_front(steps_, old - steps_.begin());
  }
}

// Counts capacity rather than size, including the tone lists the segments own. Recordings are
// shared and are not counted.
std::size_t LineAudio::bytes_held() const {
  auto tones = [](const Segment& s) {
    const auto* t = std::get_if<std::vector<Tone>>(&s.source);
    return t ? t->capacity() * sizeof(Tone) : 0;
  };
  std::size_t n = segments_.capacity() * sizeof(Segment) + segment_index_.capacity() * sizeof(std::size_t) +
                  latest_end_.capacity() * sizeof(pc::Ticks) +
                  unbounded_.capacity() * sizeof(std::pair<std::size_t, Segment>) +
                  steps_.capacity() * sizeof(std::pair<pc::Ticks, int>);
  for (const Segment& s : segments_) n += tones(s);
  for (const auto& u : unbounded_) n += tones(u.second);
  return n;
}

double LineAudio::at(pc::Ticks when) const {
  double sum = 0;
  for_each_segment(
      when, 0, [&](const Segment& s) { sum += evaluate(s.source, pc::to_seconds(when - s.start), loop_); });
  for_each_step(when, kStepMemory + 1, [&](pc::Ticks t, int step) {
    sum += kTransmitPeak * step * std::exp(-pc::to_seconds(when - t) / kTransmitTimeConstant);
  });
  return sum;
}

}  // namespace zib::phone
