// The ISA I/O bus: each device claims the ports it decodes.
//
// The PC's motherboard and cards decode only address lines A0-A9, so port numbers are taken modulo
// 400h as on the real bus. A read of a port nobody decodes returns FFh (the pulled-up data bus) and a
// write to it goes nowhere.
//
// Some ports read a value that only time changes and whose read has no side effect (port 61h with
// the refresh toggle and OUT2, the XT's port 62h). Programs poll them in tight loops, so such a
// device keeps, beside the value it last read, the first tick at which that value may differ; until
// then the bus answers the CPU's read itself. The device sets that tick back to 0 whenever anything
// else changes what the port reads.
#pragma once

#include <array>
#include <cstdint>

#include "pc/clock.h"

namespace zib::pc {

struct TimedRead {
  Ticks until = 0;  // the value holds for reads before this tick
  std::uint8_t value = 0;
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
  virtual const TimedRead* timed_read(std::uint16_t) const { return nullptr; }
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
  // The CPU's read at time now.
  std::uint8_t read(std::uint16_t port, Ticks now) {
    const Slot& s = map_[port & kDecodeMask];
    if (s.timed && now < s.timed->until) return s.timed->value;
    return s.dev ? s.dev->read(port & kDecodeMask) : 0xFF;
  }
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
    const TimedRead* timed = nullptr;
  };
  std::array<Slot, kDecodeMask + 1> map_{};
};

}  // namespace zib::pc
