// The ISA I/O bus: each device claims the ports it decodes.
//
// The PC's motherboard and cards decode only address lines A0-A9, so port numbers are taken modulo
// 400h as on the real bus. A read of a port nobody decodes returns FFh (the pulled-up data bus) and a
// write to it goes nowhere.
#pragma once

#include <array>
#include <cstdint>

namespace zib::pc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual std::uint8_t read(std::uint16_t port) = 0;
  virtual void write(std::uint16_t port, std::uint8_t value) = 0;
  // The register's value without the side effects of a read (delta bits stay, data stays queued);
  // for tests and the scenario runner's expectations.
  virtual std::uint8_t peek(std::uint16_t port) const = 0;
};

class PortBus {
 public:
  static constexpr std::uint16_t kDecodeMask = 0x3FF;

  void claim(std::uint16_t first, std::uint16_t last, PortDevice* dev) {
    for (std::uint32_t p = first; p <= last; ++p) map_[p & kDecodeMask] = dev;
  }
  std::uint8_t read(std::uint16_t port) {
    auto* d = map_[port & kDecodeMask];
    return d ? d->read(port & kDecodeMask) : 0xFF;
  }
  void write(std::uint16_t port, std::uint8_t v) {
    if (auto* d = map_[port & kDecodeMask]) d->write(port & kDecodeMask, v);
  }
  std::uint8_t peek(std::uint16_t port) const {
    auto* d = map_[port & kDecodeMask];
    return d ? d->peek(port & kDecodeMask) : 0xFF;
  }

 private:
  std::array<PortDevice*, kDecodeMask + 1> map_{};
};

}  // namespace zib::pc
