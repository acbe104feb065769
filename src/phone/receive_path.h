// The adapter's receive path: from the line to the serial port's CTS bit.
//
//   line --- transformer, coupling capacitor --- listening amplifier --- CTS wire --- MC1489 --- 8250
//            (DC blocked)                       (telephone band, gain)    (RS-232)   (inverts)   /CTS pin
//
// Coupling and amplifier. The transformer and the coupling capacitor block the loop's DC; the
// amplifier's input network rolls off below 300 Hz and its feedback capacitor above 3400 Hz, both
// first order, so its response is H(s) = G b s / ((s + a)(s + b)) with a = 2 pi 300 Hz and
// b = 2 pi 3400 Hz. It does not invert. It runs from RTS, so with RTS off its output rests at
// 0 V. Its gain G is fixed by the designer (see kGain). It swings to its rails on any signal it
// was made for; the rails lie far beyond the receiver's thresholds and do not move the instants
// at which the receiver switches, so they are left out.
//
// The receiver. The PC's serial card takes CTS through an MC1489 quad line receiver, the
// companion of the MC1488 driver beside the 8250. Its input has built-in hysteresis: Motorola's
// MC1489/D data sheet ("Electrical Characteristics", response control pin open, TA = 25 C) gives
// the input turn-on threshold as 1.0 to 1.5 V and the turn-off threshold as 0.75 to 1.25 V, and
// its Applications Information the typical 1.25 V on and 1.0 V off (250 mV of hysteresis), which
// are the figures used here. (The MC1489A would switch on at about 1.95 V with 1.15 V of hysteresis.)
// Above turn-on its output goes low; below turn-off it goes high again. The 8250's MSR shows the
// complement of its /CTS pin, so the two inversions cancel: the CTS bit is 1 from the moment the
// amplified audio rises above 1.25 V until it falls below 1.0 V, and 0 otherwise. A silent line
// (0 V, below both thresholds) holds CTS at 0.
//
// Evaluated at any instant, nothing stepped sample by sample:
//   - a tone through the amplifier exactly: its steady response at its frequency plus each pole's
//     transient from the instant the tone's segment starts, and after the segment ends each pole's
//     decay from its state there (so an MF symbol's start and end transients are in, to the
//     microsecond);
//   - ZIB's transmit steps, which reach the line as decaying exponentials, the same way;
//   - a voice harmonic by harmonic, through the loop and the amplifier at the harmonic's frequency
//     (its syllable envelope varies slowly against the amplifier's corners, so it is applied after);
//   - noise, held constant over each 1/16000 s cell, through each pole's exact step over the cell;
//     each cell is filtered once, in blocks that start from a warm-up over the block before (the
//     amplifier forgets its past within a few milliseconds), so a value never depends on which
//     instants were asked before;
//   - a recording filtered once, the first time it is heard, on its own fine grid.
// Where the input stands against the receiver's thresholds is all that CTS takes of it, and the
// input is mostly far from them (its swing is hundreds of volts), so each instant is first placed
// from a cheap value with a safe bound on its distance from the exact one; only where that bound
// reaches a threshold is the input evaluated as above. ZIB's transmit steps are kept for this as
// three sums that decay with time (TransmitSums), so their part costs the same however many steps
// are recent; a voice is first taken as anything within its peak, then from one sine and cosine of
// its pitch's phase (voice_near). Either way the side is the one the exact value gives.
//
// The receiver's state where CTS is read: above turn-on or below turn-off the input decides at
// once; between them the state is that of the last excursion outside the band, found by looking
// back on a grid of kGridTicks (8.9 us) from the read to the last grid point whose state is known
// (or to the instant RTS came on, when the receiver starts low). The amplifier passes little above
// a few kHz, and on that grid no excursion that lasts a grid step is missed: a 3.4 kHz component
// that goes 0.5 % of its amplitude beyond a threshold stays beyond it that long (0.1 % at 1.7 kHz),
// far less than the part's own spread of +-0.25 V. The grid is
// fixed in time, so the state is a function of the line alone, not of when it was read.
#pragma once

#include <array>
#include <bit>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pc/clock.h"
#include "phone/audio.h"

namespace zib::phone {

// The listening amplifier as two real poles with residues: H(s) = sum r / (s - p).
class ListeningAmplifier {
 public:
  static constexpr double kHighPassHz = 300;
  static constexpr double kLowPassHz = 3400;
  // Volts at the receiver's input per unit of line audio (0 dBm0 is a sine of r.m.s. 1), 70 dB.
  // The adapter was made for ZIB, and ZIB's tone judges decide from how often CTS is high: its
  // dial-tone detector counts tone only when CTS is high in about half of its weighted samples,
  // which a 400 Hz tone gives when the receiver switches at its zero crossings (50 % high) and
  // no longer once it switches anywhere near the tone's peaks (at a third of the peak it is high
  // 38 % of the time and the dial tone is never confirmed). Even a small offset costs it: the
  // judge misses a few measurements in a hundred where the thresholds sit at 0.4 % of the dial
  // tone's peak (60 dB), and misses that recur every few ticks read as a busy cadence and end the
  // dial. So the gain makes the dial tone at -10 dBm0 overdrive the receiver by some 60 dB: the
  // thresholds sit at a tenth of a percent of its peak, where the judge misses as seldom as on a
  // zero-volt slicer, and what they still do is keep a quiet line (below about -80 dBm0) from
  // reaching CTS at all. A gain that put the thresholds at a fifth of the number signal's peak
  // (18 dB) would spare it most of the limiter's products, but leave the dial tone unheard:
  // docs/reception.md measures both.
  static constexpr double kGain = 3000;

  struct Pole {
    double p, r;
  };

  explicit ListeningAmplifier(double gain = kGain);

  std::complex<double> response(double hz) const;
  const std::array<Pole, 2>& poles() const { return poles_; }
  // The output, `t` seconds after the input x e^(s u) (u from its start) was switched on, when it
  // lasted `on_for` seconds (for ever when infinite): its real part for a real input, its
  // imaginary part for x e^(j w u) standing for Im(x e^(j w u)).
  std::complex<double> switched(std::complex<double> s, std::complex<double> x, double t,
                                double on_for) const;
  // Seconds after which anything the amplifier held has decayed below 1e-7 of itself.
  double memory_seconds() const;

 private:
  std::array<Pole, 2> poles_;
};

// The MC1489's thresholds, volts at its input (see the opening comment).
namespace mc1489 {
inline constexpr double kTurnOn = 1.25;
inline constexpr double kTurnOff = 1.0;
// The data sheet's limits, for checking the figures above against.
inline constexpr double kTurnOnMin = 1.0, kTurnOnMax = 1.5;
inline constexpr double kTurnOffMin = 0.75, kTurnOffMax = 1.25;
}  // namespace mc1489

// The MC1489 on the CTS wire, as the UART's CTS bit: 1 from a rise above turn-on to a fall below
// turn-off. Its input is any function of time; its state between the thresholds comes from the
// grid look-back described above.
class Mc1489Receiver {
 public:
  static constexpr pc::Ticks kGridTicks = 128;

  // Where an input stands: above turn-on, below turn-off, or between the two (or not a number).
  enum class Side { below, between, above };
  static Side side_of(double volts) {
    return volts > mc1489::kTurnOn ? Side::above : volts < mc1489::kTurnOff ? Side::below : Side::between;
  }

  // The input (and the receiver's supply) came on at `t`: the receiver starts from rest, CTS 0.
  void listening_from(pc::Ticks t);
  // The CTS bit at `t` for the input `volts` (a function of time); reads come in time order.
  template <typename Input>
  bool cts_at(pc::Ticks t, Input&& volts) {
    return cts_by_side(t, [&](pc::Ticks u) { return side_of(volts(u)); });
  }
  // The same for an input given by its side at each instant (a function of time).
  template <typename SideAt>
  bool cts_by_side(pc::Ticks t, SideAt&& side) {
    Side s = side(t);
    if (s != Side::between) return s == Side::above;
    return grid_state(static_cast<std::int64_t>(t / kGridTicks), side);
  }

 private:
  // The state at grid point g: that of the latest excursion beyond a threshold back to the latest
  // point known, which starts low at the first point after the input came on.
  template <typename SideAt>
  bool grid_state(std::int64_t g, SideAt&& side) {
    if (g < on_grid_) return false;
    if (g == known_grid_) return known_state_;
    // A read before the point known (reads come in time order) starts again from the input's start.
    bool state = g > known_grid_ && known_state_;
    std::int64_t stop = g > known_grid_ ? known_grid_ : on_grid_ - 1;
    for (std::int64_t j = g; j > stop; --j) {
      Side s = side(static_cast<pc::Ticks>(j) * kGridTicks);
      if (s != Side::between) {
        state = s == Side::above;
        break;
      }
    }
    if (g > known_grid_) {
      known_grid_ = g;
      known_state_ = state;
    }
    return state;
  }

  std::int64_t on_grid_ = 0;      // the first grid point at or after the input came on
  std::int64_t known_grid_ = -1;  // the latest grid point whose state is known (below on_grid_: none)
  bool known_state_ = false;
};

// ZIB's transmit steps through the amplifier, as three sums that decay with time. A step at t_k
// adds u seconds later step (C e^(d u) - c1 e^(p1 u) - c2 e^(p2 u)): d is the coupling's decay,
// p1 and p2 the amplifier's poles, c_i = kTransmitPeak r_i / (d - p_i) and C = c1 + c2 (the
// amplifier's response to e^(d u) switched on at u = 0). Each sum holds sum step_k e^(x (t - t_k))
// for one exponent x, and moves on to a later instant by one factor; the factors for the gaps
// that recur (the steps of a burst come at channel 2's edges) are kept. The sums hold every step
// made, where the exact evaluation takes those of a given memory: what the older ones add is
// bounded by tail_bound(). Rounding in the sums stays at the size of a double's last places of
// the terms' sizes: each factor is below 1, so an error made once only decays.
class TransmitSums {
 public:
  TransmitSums(const ListeningAmplifier& amp, pc::Ticks memory);

  // Brings the sums to `t` with every step made up to it; false for an instant before the one
  // they stand at, which they cannot go back to.
  bool advance_to(const LineAudio& audio, pc::Ticks t);
  // What the steps add to the input at the instant the sums stand at.
  double value() const;
  // At least the sum of the sizes of the terms the exact evaluation adds, one per step.
  double size_bound() const { return size_ * weight_; }
  // At least what the steps older than the memory add (the exact evaluation leaves them out).
  double tail_bound() const { return tail_ * weight_max_; }

 private:
  struct Factors {
    pc::Ticks gap = 0;
    std::array<double, 3> f{};
  };
  void decay_to(pc::Ticks t);

  std::array<double, 3> exponent_{}, coefficient_{};  // x and the term's coefficient: d, p1, p2
  std::size_t slowest_ = 0;                           // the exponent nearest 0
  double size_ = 0, tail_ = 0;                        // see size_bound() and tail_bound()
  pc::Ticks at_ = 0;
  std::uint64_t next_ = 0;  // the first step not in the sums (LineAudio's numbering)
  std::array<double, 3> sum_{};
  // sum e^(slowest (t - t_k)) over the steps, and the most it has been.
  double weight_ = 0, weight_max_ = 0;
  std::array<Factors, 256> factors_{};
};

// Values of a function of one double, kept in 2^kBits slots by the argument's bits; a slot holds
// the latest argument that fell in it.
template <typename Value, int kBits>
class KeptByArgument {
 public:
  template <typename Make>
  const Value& get(double x, Make&& make) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    Slot& s = slots_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
    if (!s.full || s.bits != bits) s = {bits, true, make(x)};
    return s.value;
  }

 private:
  struct Slot {
    std::uint64_t bits = 0;
    bool full = false;
    Value value{};
  };
  std::array<Slot, std::size_t{1} << kBits> slots_{};
};

class ReceivePath {
 public:
  explicit ReceivePath(const LineAudio& audio, double gain = ListeningAmplifier::kGain);

  const ListeningAmplifier& amplifier() const { return amp_; }
  // Volts at the receiver's input at `t`.
  double input_at(pc::Ticks t);
  // RTS came on at `t`.
  void listening_from(pc::Ticks t) { receiver_.listening_from(t); }
  // The CTS bit at `t` (RTS on since listening_from()).
  bool cts_at(pc::Ticks t) {
    return receiver_.cts_by_side(t, [this](pc::Ticks u) { return side_at(u); });
  }
  // Where the input at `t` stands against the receiver's thresholds.
  Mc1489Receiver::Side side_at(pc::Ticks t);
  // The CTS bit at `t` and tone_peak_at(t), from one walk over the audio where that can be.
  struct Heard {
    bool cts;
    double tone_peak;
  };
  Heard listen_at(pc::Ticks t);
  // The largest the tones and voices sounding at `t` can reach together at the receiver's input
  // (the sum of their peaks there); 0 when none sounds.
  double tone_peak_at(pc::Ticks t);

 private:
  // The side from a value and a bound on its distance from the exact one, when the bound leaves
  // no doubt; nothing when it reaches a threshold, or for an instant before the last one placed.
  std::optional<Mc1489Receiver::Side> sure_side(pc::Ticks t);
  // A voice's syllable at u seconds into its segment (the latest kept: the adapter asks for the
  // same instant more than once).
  const Syllable& syllable(const Voice& v, double u);
  // A pitch's harmonics through the loop and the amplifier, kept per pitch.
  const Harmonics& voice_harmonics(double f0);
  // The amplifier's gain at a tone's frequency, kept per frequency.
  double tone_gain(double hz);
  // Adds to `peak` the peak that `s` reaches at the receiver's input at `t`: its tones', or its
  // voice's syllable's; nothing for noise or a recording.
  void add_peak(double& peak, const Segment& s, pc::Ticks t);
  double segment_at(const Segment& s, pc::Ticks t);
  double noise_at(const Segment& s, const Noise& n, double seconds);
  double playback_at(const Playback& p, double seconds);

  // One block of a noise segment's cells: each pole's state at the start of every cell, and the
  // cells' values.
  struct NoiseBlock {
    std::vector<std::array<double, 2>> z;
    std::vector<double> x;
  };
  struct NoiseTrack {
    std::map<std::uint64_t, NoiseBlock> blocks;  // the latest few, by block number
  };
  const NoiseBlock& noise_block(NoiseTrack& track, const Noise& n, std::uint64_t block);

  const LineAudio& audio_;
  ListeningAmplifier amp_;
  pc::Ticks tail_;  // how long the amplifier remembers, in ticks
  std::map<std::pair<std::uint64_t, pc::Ticks>, NoiseTrack> noise_;  // by (seed, start)
  std::map<const Recording*, std::pair<std::shared_ptr<const Recording>, Recording>> recordings_;
  // The peak of what sounds at an instant, as the last placing found it, with the audio's count
  // of changes then.
  struct Sounding {
    pc::Ticks at = 0;
    std::uint64_t changes = 0;
    double peak = 0;
    bool valid = false;
  } sounding_;
  struct LastSyllable {
    std::uint64_t seed = 0;
    double u = -1;
    Syllable syllable;
  } last_syllable_;
  KeptByArgument<Harmonics, 8> harmonics_;
  KeptByArgument<double, 6> tone_gains_;
  TransmitSums steps_;
  Mc1489Receiver receiver_;
};

}  // namespace zib::phone
