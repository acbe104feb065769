// A machine with the line on COM1, driven from the test through the UART's registers, as ZIB
// would drive it but without ZIB: the test writes the modem control register and reads the modem
// status register at chosen instants of virtual time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "pc/machine.h"
#include "phone/line.h"
#include "support/mcr_values.h"

namespace zib::phone::testing {

namespace mcr_value = test_support::mcr_value;

inline constexpr std::uint16_t kMcr = pc::Uart::kCom1 + pc::uart_reg::kMcr;
inline constexpr std::uint16_t kMsr = pc::Uart::kCom1 + pc::uart_reg::kMsr;
inline constexpr pc::Ticks kSamplePeriod = pc::pit_clocks(298);  // ZIB's sampling clock

class LineTest : public ::testing::Test {
 protected:
  explicit LineTest(std::uint64_t seed = 1, const LineSettings& settings = {}) : line(m, 1, seed, settings) {}

  void at(pc::Ticks t) { m.run_until(t); }
  void mcr(std::uint8_t v) { m.com(1).write(kMcr, v); }
  std::uint8_t msr() { return m.com(1).read(kMsr); }

  std::vector<Event> events(EventKind k) const {
    std::vector<Event> out;
    for (const Event& e : line.timeline())
      if (e.kind == k) out.push_back(e);
    return out;
  }
  bool happened(EventKind k) const { return !events(k).empty(); }
  std::string symbols() const {
    std::string s;
    for (const Event& e : events(EventKind::symbol_sent)) s += static_cast<char>(e.value);
    return s;
  }

  // The request burst as ZIB sends it while it holds the line: DTR on, RTS following a
  // 500.08 Hz square wave for 84 half-periods of 1193 PIT clocks, ending with RTS on. With
  // `held` false DTR stays off, so RTS alone loops and opens the line.
  void request_burst(bool held) {
    std::uint8_t hi = held ? mcr_value::kToneHigh : mcr_value::kListenEvents;
    std::uint8_t lo = held ? mcr_value::kHeld : mcr_value::kIdle;
    pc::Ticks t = m.now();
    mcr(hi);
    for (int i = 1; i <= 84; ++i) {
      at(t + pc::pit_clocks(1193) * i);
      mcr(i % 2 ? lo : hi);
    }
  }

  pc::Machine m;
  Line line;
};

// Magnitude of the correlation of x (sampled every `period`) with a sine of hz.
inline double correlation(const std::vector<double>& x, pc::Ticks period, double hz) {
  double s = 0, c = 0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    double a = 2 * std::numbers::pi * hz * pc::to_seconds(period) * static_cast<double>(n);
    s += x[n] * std::sin(a);
    c += x[n] * std::cos(a);
  }
  return 2 * std::hypot(s, c) / static_cast<double>(x.size());
}

}  // namespace zib::phone::testing
