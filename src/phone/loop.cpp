#include "phone/loop.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zib::phone {

namespace {

constexpr int kTableHz = 4000;

// The chain matrix of the RC line between two 600 ohm ends, as the voltage at the far end over
// the voltage there with no line between them.
std::complex<double> insertion_gain(double km, double hz) {
  if (km == 0 || hz <= 0) return 1;
  using C = std::complex<double>;
  const C z = SubscriberLoop::kOhmsPerKm;
  const C y = C(0, 2 * std::numbers::pi * hz * SubscriberLoop::kFaradsPerKm);
  const C gamma_l = std::sqrt(z * y) * km;
  const C z0 = std::sqrt(z / y);
  const C a = std::cosh(gamma_l), b = z0 * std::sinh(gamma_l), c = std::sinh(gamma_l) / z0;
  const double r = SubscriberLoop::kTermination;
  return (r + r) / (a * r + b + r * (c * r + a));
}

}  // namespace

SubscriberLoop::SubscriberLoop(double km) : km_(km) {
  if (!(km >= 0 && km <= kLongestKm)) throw std::invalid_argument("the loop is 0 to 10 km long");
  if (km == 0) return;
  table_.resize(kTableHz + 1);
  for (int f = 0; f <= kTableHz; ++f) table_[static_cast<std::size_t>(f)] = insertion_gain(km, f);
}

std::complex<double> SubscriberLoop::response(double hz) const {
  return insertion_gain(km_, hz);
}

std::complex<double> SubscriberLoop::tabled(double hz) const {
  if (table_.empty() || hz <= 0) return 1;
  if (hz >= kTableHz) return response(hz);
  auto i = static_cast<std::size_t>(hz);
  double frac = hz - static_cast<double>(i);
  return table_[i] + (table_[i + 1] - table_[i]) * frac;
}

}  // namespace zib::phone
