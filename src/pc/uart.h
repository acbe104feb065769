// National 8250/16450 UART, the modem side of a PC serial port. Registers at base + n:
//
//   +0  RW RBR/THR (DLL with DLAB)   not used: nothing is ever sent or received on this machine
//   +1  RW IER (DLM with DLAB)       bit 3 enables the modem-status interrupt
//   +2  R  IIR                       bit 0 clear while an interrupt is pending; 00b in bits 2-1 = modem
//   status +3  RW LCR                       bit 7 DLAB +4  RW MCR                       bit 0 DTR, 1 RTS, 2
//   OUT1, 3 OUT2, 4 loop-back +5  R  LSR                       transmitter always empty (60h) +6  R  MSR bits
//   0-3 DCTS, DDSR, TERI, DDCD; bits 4-7 CTS, DSR, RI, DCD +7  RW SCR
//
// The delta bits collect every change of the input lines since the MSR was last read, and the read
// clears them; TERI is set only on the trailing edge of RI. A modem-status interrupt is pending
// while IER bit 3 is set and any delta bit is set. On PC serial cards OUT2 switches the UART's
// interrupt output onto the bus, so the IRQ line is high only while OUT2 is on as well.
//
// What plugs into the port is a ModemConnection: it sees DTR and RTS as the pins give them and
// answers with the four input levels at the moment it is asked. Input levels are taken when the
// device says they changed, at every MCR write and at every MSR read, so a line that follows audio
// (CTS) is sampled at the instant of the read, as the real pin is.
//
// Finding CTS can be work for the device (a line that follows audio), and at a sample that is not
// a read it is often work nobody can see: once DCTS is set, a change of CTS moves neither the
// delta bits nor the interrupt until the MSR is read, and the read takes CTS anew. So while DCTS
// is set and nobody follows the lines (on_lines_change), a device that can leave CTS out of such
// a sample does; the MSR's CTS bit then stands for CTS at that sample, and is worked out from the
// device (left_out_cts) only if it is looked at (peek, input_levels) before the next sample.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "pc/cpu.h"
#include "pc/ports.h"

namespace zib::pc {

struct ModemInputs {
  bool cts = false, dsr = false, ri = false, dcd = false;
};

class ModemConnection {
 public:
  virtual ~ModemConnection() = default;
  // The output pins changed (both are off while the UART is in loop-back).
  virtual void modem_control(bool dtr, bool rts) = 0;
  // The input pins as they stand now.
  virtual ModemInputs modem_inputs() = 0;
  // The same but CTS, for a sample whose CTS nobody can see: a device whose CTS takes work to find
  // may leave it out and keep the instant, for left_out_cts() to give CTS as it stood there. No
  // value: the device gives all four through modem_inputs().
  virtual std::optional<ModemInputs> modem_inputs_but_cts() { return std::nullopt; }
  virtual bool left_out_cts() { return false; }
};

// The registers, by their offset from the port's base address (the table above).
namespace uart_reg {
inline constexpr std::uint16_t kData = 0;  // RBR/THR; DLL with DLAB
inline constexpr std::uint16_t kIer = 1;   // DLM with DLAB
inline constexpr std::uint16_t kIir = 2;
inline constexpr std::uint16_t kLcr = 3;
inline constexpr std::uint16_t kMcr = 4;
inline constexpr std::uint16_t kLsr = 5;
inline constexpr std::uint16_t kMsr = 6;
inline constexpr std::uint16_t kScr = 7;
}  // namespace uart_reg

namespace mcr {
inline constexpr std::uint8_t kDtr = 0x01;
inline constexpr std::uint8_t kRts = 0x02;
inline constexpr std::uint8_t kOut1 = 0x04;
inline constexpr std::uint8_t kOut2 = 0x08;
inline constexpr std::uint8_t kLoop = 0x10;
inline constexpr std::uint8_t kWritable = 0x1F;  // bits 5-7 read as 0
}  // namespace mcr

namespace msr {
inline constexpr std::uint8_t kDcts = 0x01;
inline constexpr std::uint8_t kDdsr = 0x02;
inline constexpr std::uint8_t kTeri = 0x04;
inline constexpr std::uint8_t kDdcd = 0x08;
inline constexpr std::uint8_t kCts = 0x10;
inline constexpr std::uint8_t kDsr = 0x20;
inline constexpr std::uint8_t kRi = 0x40;
inline constexpr std::uint8_t kDcd = 0x80;
inline constexpr std::uint8_t kDeltas = 0x0F;
inline constexpr std::uint8_t kLevels = 0xF0;
}  // namespace msr

inline constexpr std::uint8_t kIerModemStatus = 0x08;
inline constexpr std::uint8_t kIerWritable = 0x0F;  // the four interrupt enables; bits 4-7 read as 0
inline constexpr std::uint8_t kIirNoInterrupt = 0x01;
inline constexpr std::uint8_t kLcrDlab = 0x80;
// LSR bits 5 and 6: the holding register and the transmitter empty, as they always are here.
inline constexpr std::uint8_t kLsrTransmitterIdle = 0x60;

class Uart final : public PortDevice {
 public:
  static constexpr std::uint16_t kCom1 = 0x3F8, kCom2 = 0x2F8, kCom3 = 0x3E8, kCom4 = 0x2E8;

  explicit Uart(std::uint16_t base) : base_(base) {}

  std::uint16_t base() const { return base_; }
  // The port of a register (uart_reg).
  std::uint16_t port(std::uint16_t reg) const { return static_cast<std::uint16_t>(base_ + reg); }
  // The card's IRQ output, after the OUT2 gate.
  void on_irq(std::function<void(bool)> fn) { irq_ = std::move(fn); }
  void connect(ModemConnection* dev);
  // For a recorder: called after a write that changes the MCR and whenever an input level changes
  // (read back with mcr() and input_levels()).
  void on_lines_change(std::function<void()> fn) {
    settle_cts();
    lines_changed_ = std::move(fn);
  }
  // The connected device's inputs may have changed: take them now.
  void inputs_changed();

  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t peek(std::uint16_t port) const override;

  std::uint8_t mcr() const { return mcr_; }
  std::uint8_t ier() const { return ier_; }
  bool irq_level() const { return irq_level_; }
  // The MSR's CTS bit worked out now, where it was left out of the latest sample: for the owner of
  // what the device works it out from, before that owner forgets it.
  void settle_cts() const;
  // The input levels as last taken (the MSR's bits 4-7).
  std::uint8_t input_levels() const {
    settle_cts();
    return msr_ & msr::kLevels;
  }
  bool dtr_pin() const { return (mcr_ & mcr::kDtr) && !(mcr_ & mcr::kLoop); }
  bool rts_pin() const { return (mcr_ & mcr::kRts) && !(mcr_ & mcr::kLoop); }

 private:
  static std::uint8_t levels_of(const ModemInputs& in);
  std::uint8_t levels_now();
  // Takes the input levels; `cts_seen` for a read, which shows CTS as it is now.
  void sample(bool cts_seen);
  void update_irq();
  bool interrupt_pending() const { return (ier_ & kIerModemStatus) && (msr_ & msr::kDeltas); }

  std::uint16_t base_;
  ModemConnection* dev_ = nullptr;
  std::function<void(bool)> irq_;
  std::function<void()> lines_changed_;
  std::uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0, dll_ = 0, dlm_ = 0;
  // The MSR; its CTS bit, when left out of the latest sample, is worked out where it is looked at.
  mutable std::uint8_t msr_ = 0;
  mutable bool cts_left_out_ = false;
  bool irq_level_ = false;
};

}  // namespace zib::pc
