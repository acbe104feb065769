// The ISA I/O bus: each device claims the ports it decodes.
//
// The PC's motherboard and cards decode only address lines A0-A9, so port numbers are taken modulo
// 400h as on the real bus. A read of a port nobody decodes returns FFh (the pulled-up data bus) and a
// write to it goes nowhere.
//
// Some ports read a value that only time changes and whose read has no side effect (port 61h with
// the refresh toggle and OUT2, the XT's port 62h). Programs poll them in tight loops, so such a
// device keeps, beside the value it last read, the first tick at which that value may differ; until
// then the bus answers the CPU's read itself. A bit that toggles at a fixed period (the AT's refresh
// toggle) the bus flips by itself up to that tick. The device sets the tick back to 0 whenever
// anything else changes what the port reads.
#pragma once

#include <array>
#include <cstdint>

#include "pc/clock.h"

namespace zib::pc {

struct TimedRead {
  Ticks limit = 0;        // the earlier of the two below: before it the value holds as it is
  Ticks until = 0;        // the value holds for reads before this tick, apart from the toggling bit
  Ticks next_toggle = 0;  // the toggling bit changes at this tick and every period after it
  Ticks toggle_period = 0;
  std::uint8_t value = 0;
  std::uint8_t toggle_bit = 0;

  // The value at time now, or false when it is not known without the device. A poll is one
  // comparison; the toggle and the end are looked at only once the limit has come.
  bool value_at(Ticks now, std::uint8_t& out) {
    if (now < limit) {
      out = value;
      return true;
    }
    return value_at_limit(now, out);
  }
  bool value_at_limit(Ticks now, std::uint8_t& out) {
    if (now >= until) return false;
    if (now - next_toggle >= toggle_period) return false;  // more than one toggle: ask the device
    value ^= toggle_bit;
    next_toggle += toggle_period;
    limit = next_toggle < until ? next_toggle : until;
    out = value;
    return true;
  }
  // A value whose toggle_bit flips at next_toggle and every period after it, until `until`.
  static TimedRead toggling(std::uint8_t value, Ticks until, Ticks next_toggle, Ticks period,
                            std::uint8_t bit) {
    return {next_toggle < until ? next_toggle : until, until, next_toggle, period, value, bit};
  }
  // A value with no toggling bit.
  static TimedRead steady(std::uint8_t value, Ticks until) { return {until, until, until, 0, value, 0}; }
  // The device has changed what the port reads: the next read asks it.
  void expire() { limit = until = 0; }
};

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual std::uint8_t read(std::uint16_t port) = 0;
  virtual void write(std::uint16_t port, std::uint8_t value) = 0;
  // The register's value without the side effects of a read (delta bits stay, data stays queued);
  // for tests and the scenario runner's expectations.
  virtual std::uint8_t peek(std::uint16_t port) const = 0;
  // Where the device keeps the port's timed value, for ports whose reads only time changes.
  virtual TimedRead* timed_read(std::uint16_t) { return nullptr; }
};

class PortBus {
 public:
  static constexpr std::uint16_t kDecodeMask = 0x3FF;

  void claim(std::uint16_t first, std::uint16_t last, PortDevice* dev) {
    for (std::uint32_t p = first; p <= last; ++p) {
      auto port = static_cast<std::uint16_t>(p & kDecodeMask);
      map_[port] = {dev, dev ? dev->timed_read(port) : nullptr};
    }
  }
  // The CPU's read at time now: false when the device has to be asked (read()).
  bool read_timed(std::uint16_t port, Ticks now, std::uint8_t& out) {
    TimedRead* t = map_[port & kDecodeMask].timed;
    return t && t->value_at(now, out);
  }
  // The port's timed value as it stands, for a loop of reads (null for a port without one).
  const TimedRead* timed(std::uint16_t port) const { return map_[port & kDecodeMask].timed; }
  std::uint8_t read(std::uint16_t port) {
    const Slot& s = map_[port & kDecodeMask];
    return s.dev ? s.dev->read(port & kDecodeMask) : 0xFF;
  }
  void write(std::uint16_t port, std::uint8_t v) {
    if (auto* d = map_[port & kDecodeMask].dev) d->write(port & kDecodeMask, v);
  }
  std::uint8_t peek(std::uint16_t port) const {
    auto* d = map_[port & kDecodeMask].dev;
    return d ? d->peek(port & kDecodeMask) : 0xFF;
  }

 private:
  struct Slot {
    PortDevice* dev = nullptr;
    TimedRead* timed = nullptr;
  };
  std::array<Slot, kDecodeMask + 1> map_{};
};

}  // namespace zib::pc
