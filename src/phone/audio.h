// The sound on the telephone line, as a pure function of virtual time.
//
// Everything that is heard on the line is a timed segment of some source: a set of sine tones (an
// MF symbol, one burst of dial, busy or ring-back tone), voice-like speech of a far party, a
// recording played into the call, or noise. The line's audio at an instant is the sum of the
// segments that cover that instant, plus the square wave ZIB puts on the line with RTS (see
// LineAudio::add_transmit_step). Nothing depends on the order or the rate at which the audio is
// read: the same schedule and the same seed give the same value at the same instant.
//
// Levels are in dBm0 with the usual digital-milliwatt reference: a 0 dBm0 sine has an r.m.s. value
// of 1, so a peak of sqrt(2); noise is given by its r.m.s. level.
//
// The audio is the line at the subscriber's end, where the adapter and the telephone set are: the
// exchange's tones and the far party's voice arrive through the subscriber's loop (phone/loop.h),
// which the line applies to them as they are added; noise, ZIB's transmit current and recordings
// are taken as they are there.
#pragma once

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "pc/clock.h"
#include "phone/loop.h"

namespace zib::phone {

inline constexpr pc::Ticks kForever = std::numeric_limits<pc::Ticks>::max();

// Peak amplitude of a sine at the given level.
double sine_peak(double dbm0);
// R.m.s. amplitude of a signal at the given level.
double rms_amplitude(double dbm0);

// A counter-based generator: the same (seed, index) gives the same 64 bits, in any order.
std::uint64_t mix(std::uint64_t seed, std::uint64_t index);
// Uniform in [0, 1) from mix(seed, index).
double unit(std::uint64_t seed, std::uint64_t index);

struct Tone {
  double hz = 0;
  double peak = 0;   // amplitude
  double phase = 0;  // radians at the start of its segment
};

// Speech-like sound: syllables of a voiced pitch with harmonics, some syllables silent, all chosen
// from the seed by syllable number.
struct Voice {
  std::uint64_t seed = 0;
  double rms = 0;  // r.m.s. level of a voiced syllable
};

// White Gaussian noise, constant over cells of 1/16000 s, each cell drawn from (seed, cell number).
struct Noise {
  std::uint64_t seed = 0;
  double rms = 0;
};
inline constexpr double kNoiseCellHz = 16000;
// The noise's value over cell `cell` of its segment.
double noise_cell(const Noise& n, std::uint64_t cell);

// A linear path's gain and phase at a frequency (the loop, the adapter's amplifier).
using Response = std::function<std::complex<double>(double hz)>;
// A voice's syllable at t seconds after its segment's start: its pitch (0 in the pauses between
// words) and its envelope.
struct Syllable {
  double f0 = 0, envelope = 0;
};
Syllable syllable_at(const Voice& v, double t);
// A path's gain and phase at each harmonic of a pitch, which a reader that hears one voice at many
// instants keeps per pitch.
inline constexpr int kVoiceHarmonics = 6;
struct Harmonics {
  std::array<double, kVoiceHarmonics> gain{}, phase{};
  // The cosine and sine of each harmonic's fixed angle (its start and the path's phase), for
  // voice_near().
  std::array<double, kVoiceHarmonics> turn_cos{}, turn_sin{};
};
Harmonics harmonics_of(double f0, const Response& path);
// A voice's value at t seconds after its segment's start, each harmonic through `path`.
double voice_at(const Voice& v, double t, const Response& path);
// The same, with the syllable at t and its harmonics through the path given.
double voice_at(const Voice& v, double t, const Syllable& syl, const Harmonics& h);
// The peak that syllable can reach through the path (the sum of its harmonics' peaks).
double voice_peak(const Voice& v, const Syllable& syl, const Harmonics& h);
// voice_at()'s value from one sine and cosine of the pitch's phase, the harmonics by the angle
// sum: it lies within `error` of voice_at()'s, whose sines each take their own rounded angle.
struct NearValue {
  double value = 0, error = 0;
};
NearValue voice_near(const Voice& v, double t, const Syllable& syl, const Harmonics& h);

// Sampled sound at any rate, as the caller's side of a call. Samples are full-scale at +-1.0, which
// stands for the peak of a +3.14 dBm0 sine as in PCM telephony.
//
// The line is a telephone channel of 8000 samples a second, and the adapter reads it at instants
// of its own. So a recording is brought to the channel's rate first (a recording at another rate is
// band-limited to the channel's 4 kHz on the way) and then to a grid eight times as fine, both by
// libsamplerate's band-limited sinc converter, once, when it is made. An instant is read between
// two points of that grid by linear interpolation. White noise that fills the channel to its edge
// keeps its power within 0.2 dB (the converter passes 97 % of the band, the grid loses 0.04 dB),
// where interpolating between the channel's own samples lost 1.8 dB: a noise sample read midway
// is the mean of two independent ones.
//
// A stretch of a longer recording plays as that part of the whole would: the converter reads a
// little beyond every instant it gives, so the samples after the stretch, as many as
// converter_context() says (or to the recording's end), come with it and are not played.
class Recording {
 public:
  // Throws std::invalid_argument for a rate that is not positive or that the converter cannot bring
  // to the channel's (more than 256 times above or below it).
  Recording(std::vector<float> samples, double rate_hz);
  // The first `played` of the samples, those after them being the converter's context.
  Recording(std::vector<float> samples, double rate_hz, std::size_t played);

  static constexpr double kChannelRate = 8000;
  static constexpr int kGridPerSample = 8;

  double rate() const { return rate_; }
  std::size_t size() const { return size_; }
  // The fine grid, kChannelRate * kGridPerSample points a second, and the same recording on
  // another grid of that rate (a filter's output on this one).
  const std::vector<float>& grid() const { return grid_; }
  Recording with_grid(std::vector<float> grid) const;
  double duration_seconds() const { return static_cast<double>(size_) / rate_; }
  // Full-scale value at s seconds from the start; 0 outside the recording.
  double at(double s) const;

 private:
  std::vector<float> grid_;  // kChannelRate * kGridPerSample per second
  std::size_t size_;
  double rate_;
};

// The samples of a recording at `rate_hz` brought to the channel's 8000 a second, as the line
// carries them (the same errors as Recording's constructor); with `played`, those of the first
// `played` samples, the rest being the converter's context.
std::vector<float> to_channel_rate(std::vector<float> samples, double rate_hz);
std::vector<float> to_channel_rate(std::vector<float> samples, double rate_hz, std::size_t played);
// How many samples at `rate_hz` after a stretch of a recording the converter reads, on the way to
// the channel and on to the fine grid, for the stretch to play as it does in the whole.
std::size_t converter_context(double rate_hz);

// Full scale of a recording: the peak of a +3.14 dBm0 sine, as in PCM telephony.
inline constexpr double kFullScaleDbm0 = 3.14;

struct Playback {
  std::shared_ptr<const Recording> recording;
  double gain = 1;  // on top of the full-scale convention
};

using Source = std::variant<std::vector<Tone>, Voice, Noise, Playback>;

struct Segment {
  pc::Ticks start = 0;
  pc::Ticks end = kForever;  // exclusive
  Source source;
};

// Value of a source at t seconds after its segment's start; a voice through `loop`.
double evaluate(const Source& source, double t, const SubscriberLoop& loop);

class LineAudio {
 public:
  explicit LineAudio(SubscriberLoop loop = SubscriberLoop()) : loop_(std::move(loop)) {}

  const SubscriberLoop& loop() const { return loop_; }

  // Adds a segment that starts at or after every segment added before (sources are added as they
  // begin). Returns its index, for end_segment(). Tones are stored as the loop delivers them.
  std::size_t add(Segment s);
  // Ends a segment at `when` (never later than it was going to end). A forgotten segment had
  // ended already: nothing to do.
  void end_segment(std::size_t index, pc::Ticks when);

  // ZIB's transmit current steps by `step` (+1 or -1) at `when`. The line sees these steps through
  // the adapter's coupling transformer, a first-order high-pass, so a square wave on RTS arrives as
  // that square wave without its DC, and a steady level decays to nothing.
  void add_transmit_step(pc::Ticks when, int step);

  // Forgets what can no longer sound at `horizon` or later: segments that ended by then and
  // transmit steps that have decayed by then. The audio before the horizon is not kept.
  void forget_before(pc::Ticks horizon);
  // Counts every change of the segments (added, ended, forgotten), for a reader that keeps what
  // it worked out of them at an instant.
  std::uint64_t segment_changes() const { return segment_changes_; }
  // Host memory held for segments and steps.
  std::size_t bytes_held() const;

  double at(pc::Ticks when) const;

  // Every segment that sounds at `when` or ended less than `tail` before it (for a filter whose
  // memory is that long), in no particular order.
  template <typename Fn>
  void for_each_segment(pc::Ticks when, pc::Ticks tail, Fn&& fn) const {
    auto near = [when, tail](const Segment& s) {
      return s.start <= when && (when < s.end || when - s.end < tail);
    };
    for (const auto& u : unbounded_)
      if (near(u.second)) fn(u.second);
    auto first_after = std::upper_bound(segments_.begin(), segments_.end(), when,
                                        [](pc::Ticks t, const Segment& s) { return t < s.start; });
    for (auto i = static_cast<std::size_t>(first_after - segments_.begin()); i-- > 0;) {
      if (latest_end_[i] + tail <= when) break;
      if (near(segments_[i])) fn(segments_[i]);
    }
  }
  // Every transmit step at or before `when` and less than `memory` before it, as (time, +1 or -1).
  template <typename Fn>
  void for_each_step(pc::Ticks when, pc::Ticks memory, Fn&& fn) const {
    auto last = std::upper_bound(steps_.begin(), steps_.end(), when,
                                 [](pc::Ticks t, const auto& e) { return t < e.first; });
    for (auto it = last; it != steps_.begin();) {
      --it;
      if (when - it->first >= memory) break;
      fn(it->first, it->second);
    }
  }

  // The transmit steps by number, counted from the first ever added; those before
  // steps_forgotten() are no longer kept.
  std::uint64_t steps_added() const { return steps_forgotten_ + steps_.size(); }
  std::uint64_t steps_forgotten() const { return steps_forgotten_; }
  const std::pair<pc::Ticks, int>& step(std::uint64_t n) const { return steps_[n - steps_forgotten_]; }

  static constexpr double kTransmitPeak = 0.7;           // a +-0.35 square wave: -10 dBm0 at 500 Hz
  static constexpr double kTransmitTimeConstant = 2e-3;  // seconds: corner near 80 Hz
  // Steps older than 16 time constants have decayed below 1e-7 of their height and are left out.
  static constexpr pc::Ticks kStepMemory = pc::seconds(16 * kTransmitTimeConstant);

 private:
  // Segments added with an end (symbols, tone bursts) are found by a backward scan from the
  // instant, which stops where no earlier one reaches it; segments added without an end (a
  // call's noise and voice, a continuous tone) would stop nothing and are kept apart.
  SubscriberLoop loop_;
  std::size_t next_index_ = 0;
  pc::Ticks last_start_ = 0;
  std::vector<Segment> segments_;           // bounded, in order of start
  std::vector<std::size_t> segment_index_;  // ... their indexes, ascending
  std::vector<pc::Ticks> latest_end_;       // latest end among the bounded segments 0..i
  std::vector<std::pair<std::size_t, Segment>> unbounded_;
  std::vector<std::pair<pc::Ticks, int>> steps_;
  std::uint64_t steps_forgotten_ = 0;
  std::uint64_t segment_changes_ = 0;
};

}  // namespace zib::phone
