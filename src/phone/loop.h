// The subscriber's loop: the cable pair between the exchange and the line's far end where the
// adapter and the telephone set hang, as a transfer function of frequency.
//
// The cable is BT's nominal local-line pair of 0.5 mm copper (SIN 351: 168 ohm/km loop
// resistance, 50 nF/km, about 1.7 dB/km at 1600 Hz); at voice frequencies its inductance and
// leakage do not count, so it is a uniform RC line. It runs between the exchange's 600 ohm
// source and the 600 ohm the looped line sees at the subscriber's end (the adapter's transformer
// or the set), and its loss is the insertion loss between them: what the loop takes away beyond
// the zero-length connection, so a level in dBm0 is what the exchange sends. The loss rises with
// frequency (the capacitance shunts the higher tones more), so a long loop also tilts a tone pair:
// the higher tone arrives weaker.
//
// What passes through the loop: everything the exchange and the far party send (MF symbols,
// call-progress tones, voice). Noise is the line's own and is given as the adapter hears it;
// ZIB's transmit current is at the subscriber's end; a recording is played as it was recorded.
#pragma once

#include <complex>
#include <vector>

namespace zib::phone {

class SubscriberLoop {
 public:
  static constexpr double kOhmsPerKm = 168;
  static constexpr double kFaradsPerKm = 50e-9;
  static constexpr double kTermination = 600;
  // A short loop: a subscriber a kilometre from the exchange.
  static constexpr double kDefaultKm = 1.0;
  static constexpr double kLongestKm = 10.0;  // SIN 351's lines reach 9 km

  // Throws std::invalid_argument for a length outside 0 to kLongestKm.
  explicit SubscriberLoop(double km = kDefaultKm);

  double km() const { return km_; }
  // Gain and phase from the exchange to the subscriber's end at `hz` (1 for a loop of no length).
  std::complex<double> response(double hz) const;
  // The same from a table made once, 1 Hz apart to 4 kHz (interpolated; the loop's response is
  // smooth on that scale), for sources that ask at many frequencies, such as a voice.
  std::complex<double> tabled(double hz) const;

 private:
  double km_;
  std::vector<std::complex<double>> table_;
};

}  // namespace zib::phone
