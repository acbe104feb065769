#include "phone/receive_path.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace zib::phone {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Cells of noise filtered together; a block starts from a warm-up over the block before, 16 ms,
// in which the amplifier's slowest pole (300 Hz) decays by e^-30.
constexpr std::uint64_t kBlockCells = 256;
// Blocks of one noise segment kept: a read looks back over a few milliseconds at most.
constexpr std::size_t kBlocksKept = 4;
// Noise and recordings no longer heard are let go after this many new ones.
constexpr std::size_t kTracksKept = 4;
// A pole's term once its exponent is below this has decayed beyond a double's notice.
constexpr double kGone = -40;
// How far the cheap value of the input may lie from the exact one, as a share of the sizes of the
// terms they add up. The two differ by their rounding, a few parts in 10^13 of those sizes over the
// thousands of terms an instant can hold (the terms the exact sum leaves out below e^kGone are
// smaller still), and by nothing else: this leaves a millionfold to spare, and still places all
// but the instants within a few millivolts of a threshold without the exact value.
constexpr double kSure = 1e-6;

std::optional<Mc1489Receiver::Side> side_within(double lo, double hi) {
  using Side = Mc1489Receiver::Side;
  if (hi < mc1489::kTurnOff) return Side::below;
  if (lo > mc1489::kTurnOn) return Side::above;
  if (lo >= mc1489::kTurnOff && hi <= mc1489::kTurnOn) return Side::between;
  return std::nullopt;
}

// Each pole's step with the input held at x, over a span whose factor e^(p h) is e.
double step_by(const ListeningAmplifier::Pole& q, double e, double z, double x) {
  return e * z + q.r * x * (e - 1) / q.p;
}
// ... over `h` seconds.
double held_step(const ListeningAmplifier::Pole& q, double z, double x, double h) {
  return step_by(q, std::exp(q.p * h), z, x);
}

}  // namespace

ListeningAmplifier::ListeningAmplifier(double gain) {
  const double a = kTwoPi * kHighPassHz, b = kTwoPi * kLowPassHz;
  // G b s / ((s + a)(s + b)) = G b / (b - a) * (-a / (s + a) + b / (s + b))
  const double k = gain * b / (b - a);
  poles_ = {Pole{-a, -k * a}, Pole{-b, k * b}};
}

std::complex<double> ListeningAmplifier::response(double hz) const {
  const std::complex<double> s(0, kTwoPi * hz);
  std::complex<double> h = 0;
  for (const Pole& q : poles_) h += q.r / (s - q.p);
  return h;
}

std::complex<double> ListeningAmplifier::switched(std::complex<double> s, std::complex<double> x, double t,
                                                  double on_for) const {
  const bool ended = t > on_for;
  const double u = ended ? on_for : t;  // where the input's own term is taken
  const std::complex<double> drive = x * std::exp(s * u);
  std::complex<double> y = 0;
  for (const Pole& q : poles_) {
    // z(u) = r x (e^(s u) - e^(p u)) / (s - p); after the end it decays from there.
    std::complex<double> z = q.r * (drive - (q.p * u > kGone ? x * std::exp(q.p * u) : 0.0)) / (s - q.p);
    if (ended) z *= q.p * (t - u) > kGone ? std::exp(q.p * (t - u)) : 0.0;
    y += z;
  }
  return y;
}

double ListeningAmplifier::memory_seconds() const {
  double slowest = 0;
  for (const Pole& q : poles_) slowest = std::max(slowest, -1 / q.p);
  return 16 * slowest;
}

TransmitSums::TransmitSums(const ListeningAmplifier& amp, pc::Ticks memory) {
  const double decay = -1 / LineAudio::kTransmitTimeConstant;
  exponent_ = {decay, amp.poles()[0].p, amp.poles()[1].p};
  for (std::size_t i = 0; i < 2; ++i) {
    const ListeningAmplifier::Pole& q = amp.poles()[i];
    const double c = LineAudio::kTransmitPeak * q.r / (decay - q.p);
    coefficient_[0] += c;
    coefficient_[i + 1] = -c;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (exponent_[i] > exponent_[slowest_]) slowest_ = i;
    size_ += std::abs(coefficient_[i]);
  }
  // A step's term u seconds on is at most size_ e^(slowest u), and beyond the memory the sum of
  // those of all older steps at most that at the memory times the largest weight there has been.
  tail_ = size_ * std::exp(exponent_[slowest_] * pc::to_seconds(memory));
}

void TransmitSums::decay_to(pc::Ticks t) {
  const pc::Ticks gap = t - at_;
  if (gap == 0) return;
  Factors& k = factors_[gap % factors_.size()];
  if (k.gap != gap) {
    k.gap = gap;
    for (std::size_t i = 0; i < 3; ++i) k.f[i] = std::exp(exponent_[i] * pc::to_seconds(gap));
  }
  for (std::size_t i = 0; i < 3; ++i) sum_[i] *= k.f[i];
  weight_ *= k.f[slowest_];
  at_ = t;
}

bool TransmitSums::advance_to(const LineAudio& audio, pc::Ticks t) {
  if (t < at_) return false;
  // The steps the audio no longer keeps are seconds older than anything read: nothing is left of them.
  next_ = std::max(next_, audio.steps_forgotten());
  for (; next_ < audio.steps_added(); ++next_) {
    const auto& [when, step] = audio.step(next_);
    if (when > t) break;
    if (when < at_) {
      // A step added after the sums had passed its instant: they start again from the steps kept.
      at_ = 0;
      next_ = audio.steps_forgotten();
      sum_ = {};
      weight_ = 0;
      return advance_to(audio, t);
    }
    decay_to(when);
    for (double& x : sum_) x += step;
    weight_ += 1;
    weight_max_ = std::max(weight_max_, weight_);
  }
  decay_to(t);
  return true;
}

double TransmitSums::value() const {
  double v = 0;
  for (std::size_t i = 0; i < 3; ++i) v += coefficient_[i] * sum_[i];
  return v;
}

ReceivePath::ReceivePath(const LineAudio& audio, double gain)
    : audio_(audio),
      amp_(gain),
      tail_(static_cast<pc::Ticks>(amp_.memory_seconds() * pc::kMasterHz)),
      steps_(amp_, LineAudio::kStepMemory + tail_) {}

const Syllable& ReceivePath::syllable(const Voice& v, double u) {
  LastSyllable& k = last_syllable_;
  if (k.seed != v.seed || k.u != u) k = {v.seed, u, syllable_at(v, u)};
  return k.syllable;
}

const Harmonics& ReceivePath::voice_harmonics(double f0) {
  return harmonics_.get(f0, [this](double pitch) {
    const SubscriberLoop& loop = audio_.loop();
    return harmonics_of(pitch, [&](double hz) { return loop.tabled(hz) * amp_.response(hz); });
  });
}

double ReceivePath::tone_gain(double hz) {
  return tone_gains_.get(hz, [this](double f) { return std::abs(amp_.response(f)); });
}

Mc1489Receiver::Side ReceivePath::side_at(pc::Ticks t) {
  if (auto side = sure_side(t)) return *side;
  return Mc1489Receiver::side_of(input_at(t));
}

ReceivePath::Heard ReceivePath::listen_at(pc::Ticks t) {
  bool cts = cts_at(t);
  return {cts, tone_peak_at(t)};
}

std::optional<Mc1489Receiver::Side> ReceivePath::sure_side(pc::Ticks t) {
  if (!steps_.advance_to(audio_, t)) return std::nullopt;
  // The segments' terms as the exact sum has them, but a voice first as anything within its peak
  // (its harmonics cost a sine each), then, if that leaves the side open, from one sine and
  // cosine of its pitch's phase with a bound on that value's distance from its own. The walk
  // also sums the peaks of what sounds at t, in tone_peak_at()'s order, which it keeps.
  struct Held {
    const Voice* voice;
    double u;
    Syllable syllable;
  };
  std::array<Held, 4> voices{};
  std::size_t held = 0;
  double sum = steps_.value(), size = steps_.size_bound(), peaks = 0, sounding = 0;
  audio_.for_each_segment(t, tail_, [&](const Segment& s) {
    const bool sounds = t < s.end;
    const auto* v = std::get_if<Voice>(&s.source);
    if (v && sounds && held < voices.size()) {
      const double u = pc::to_seconds(t - s.start);
      const Syllable& syl = syllable(*v, u);
      if (syl.f0 == 0) return;  // a pause adds nothing
      const double peak = voice_peak(*v, syl, voice_harmonics(syl.f0));
      voices[held++] = {v, u, syl};
      peaks += peak;
      size += peak;
      sounding += peak;
      return;
    }
    if (sounds) add_peak(sounding, s, t);
    double x = segment_at(s, t);
    sum += x;
    size += std::abs(x);
  });
  sounding_ = {t, audio_.segment_changes(), sounding, true};
  const double sure = kSure * (1 + size) + steps_.tail_bound();
  if (auto side = side_within(sum - peaks - sure, sum + peaks + sure)) return side;
  if (held == 0) return std::nullopt;
  double errors = 0;
  for (std::size_t i = 0; i < held; ++i) {
    const Held& k = voices[i];
    NearValue near = voice_near(*k.voice, k.u, k.syllable, voice_harmonics(k.syllable.f0));
    sum += near.value;
    errors += near.error;
  }
  return side_within(sum - errors - sure, sum + errors + sure);
}

double ReceivePath::input_at(pc::Ticks t) {
  double v = 0;
  audio_.for_each_segment(t, tail_, [&](const Segment& s) { v += segment_at(s, t); });
  // A transmit step reaches the line as P e^(-u / tau) from its instant on.
  const std::complex<double> decay = -1 / LineAudio::kTransmitTimeConstant;
  audio_.for_each_step(t, LineAudio::kStepMemory + tail_, [&](pc::Ticks at, int step) {
    v += amp_.switched(decay, LineAudio::kTransmitPeak * step, pc::to_seconds(t - at),
                       std::numeric_limits<double>::infinity())
             .real();
  });
  return v;
}

double ReceivePath::segment_at(const Segment& s, pc::Ticks t) {
  const double u = pc::to_seconds(t - s.start);
  const bool sounding = t < s.end;
  struct Visitor {
    ReceivePath& path;
    const Segment& s;
    double u;
    bool sounding;
    double operator()(const std::vector<Tone>& tones) const {
      const double on_for =
          s.end == kForever ? std::numeric_limits<double>::infinity() : pc::to_seconds(s.end - s.start);
      double v = 0;
      for (const Tone& x : tones)
        v += path.amp_.switched({0, kTwoPi * x.hz}, std::polar(x.peak, x.phase), u, on_for).imag();
      return v;
    }
    // The sources below are followed while they sound; what the amplifier holds of them after
    // their end (a few milliseconds of a call's noise or voice after the call) is left out.
    double operator()(const Voice& v) const {
      if (!sounding) return 0;
      const Syllable& syl = path.syllable(v, u);
      if (syl.f0 == 0) return 0;
      return voice_at(v, u, syl, path.voice_harmonics(syl.f0));
    }
    double operator()(const Noise& n) const { return sounding ? path.noise_at(s, n, u) : 0; }
    double operator()(const Playback& p) const { return sounding ? path.playback_at(p, u) : 0; }
  };
  return std::visit(Visitor{*this, s, u, sounding}, s.source);
}

const ReceivePath::NoiseBlock& ReceivePath::noise_block(NoiseTrack& track, const Noise& n,
                                                        std::uint64_t block) {
  if (auto it = track.blocks.find(block); it != track.blocks.end()) return it->second;
  const auto& poles = amp_.poles();
  const double h = 1 / kNoiseCellHz;
  const std::array<double, 2> e{std::exp(poles[0].p * h), std::exp(poles[1].p * h)};
  std::array<double, 2> z{0, 0};
  // The segment's first block starts at rest; a later one from a warm-up over the block before,
  // whose cells are those it keeps when it is still here.
  if (block > 0) {
    auto before = track.blocks.find(block - 1);
    for (std::uint64_t k = 0; k < kBlockCells; ++k) {
      double x =
          before != track.blocks.end() ? before->second.x[k] : noise_cell(n, (block - 1) * kBlockCells + k);
      for (std::size_t i = 0; i < 2; ++i) z[i] = step_by(poles[i], e[i], z[i], x);
    }
  }
  NoiseBlock b;
  b.z.resize(kBlockCells);
  b.x.resize(kBlockCells);
  for (std::uint64_t k = 0; k < kBlockCells; ++k) {
    b.z[k] = z;
    double x = b.x[k] = noise_cell(n, block * kBlockCells + k);
    for (std::size_t i = 0; i < 2; ++i) z[i] = step_by(poles[i], e[i], z[i], x);
  }
  if (track.blocks.size() >= kBlocksKept) track.blocks.erase(track.blocks.begin());
  return track.blocks.emplace(block, std::move(b)).first->second;
}

double ReceivePath::noise_at(const Segment& s, const Noise& n, double u) {
  auto key = std::make_pair(n.seed, s.start);
  auto it = noise_.find(key);
  if (it == noise_.end()) {
    if (noise_.size() >= kTracksKept) noise_.erase(noise_.begin());
    it = noise_.emplace(key, NoiseTrack{}).first;
  }
  const auto cell = static_cast<std::uint64_t>(u * kNoiseCellHz);
  const NoiseBlock& b = noise_block(it->second, n, cell / kBlockCells);
  const std::array<double, 2>& z = b.z[cell % kBlockCells];
  const double x = b.x[cell % kBlockCells], within = u - static_cast<double>(cell) / kNoiseCellHz;
  double v = 0;
  for (std::size_t i = 0; i < 2; ++i) v += held_step(amp_.poles()[i], z[i], x, within);
  return v;
}

// The recording's grid through the amplifier, once: between two points the recording is a
// straight line, and each pole takes that exactly.
double ReceivePath::playback_at(const Playback& p, double u) {
  if (!p.recording) return 0;
  auto it = recordings_.find(p.recording.get());
  if (it == recordings_.end()) {
    if (recordings_.size() >= kTracksKept) recordings_.erase(recordings_.begin());
    const std::vector<float>& in = p.recording->grid();
    std::vector<float> out(in.size());
    const double h = 1 / (Recording::kChannelRate * Recording::kGridPerSample);
    std::array<double, 2> z{0, 0};
    for (std::size_t k = 0; k < in.size(); ++k) {
      double y = 0;
      for (double zi : z) y += zi;
      out[k] = static_cast<float>(y);
      const double x0 = in[k], x1 = k + 1 < in.size() ? in[k + 1] : 0.0;
      for (std::size_t i = 0; i < 2; ++i) {
        const auto& q = amp_.poles()[i];
        const double e = std::exp(q.p * h);
        z[i] = e * z[i] + q.r * (x0 * (e - 1) / q.p + (x1 - x0) * (e - 1 - q.p * h) / (q.p * q.p * h));
      }
    }
    it = recordings_
             .emplace(p.recording.get(), std::make_pair(p.recording, p.recording->with_grid(std::move(out))))
             .first;
  }
  return p.gain * sine_peak(kFullScaleDbm0) * it->second.second.at(u);
}

void Mc1489Receiver::listening_from(pc::Ticks t) {
  on_grid_ = static_cast<std::int64_t>((t + kGridTicks - 1) / kGridTicks);
  known_grid_ = on_grid_ - 1;
  known_state_ = false;
}

double ReceivePath::tone_peak_at(pc::Ticks t) {
  if (sounding_.at == t && sounding_.changes == audio_.segment_changes() && sounding_.valid)
    return sounding_.peak;
  double peak = 0;
  audio_.for_each_segment(t, 0, [&](const Segment& s) { add_peak(peak, s, t); });
  return peak;
}

void ReceivePath::add_peak(double& peak, const Segment& s, pc::Ticks t) {
  if (const auto* tones = std::get_if<std::vector<Tone>>(&s.source)) {
    for (const Tone& x : *tones) peak += x.peak * tone_gain(x.hz);
  } else if (const auto* v = std::get_if<Voice>(&s.source)) {
    const Syllable& syl = syllable(*v, pc::to_seconds(t - s.start));
    if (syl.f0 != 0) peak += voice_peak(*v, syl, voice_harmonics(syl.f0));
  }
}

}  // namespace zib::phone
