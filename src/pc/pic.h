// Intel 8259A programmable interrupt controller, the PC's master at ports 20h-21h.
//
//   20h  W  ICW1 (bit 4 set), OCW2 (bits 4-3 = 00: EOI commands), OCW3 (bits 4-3 = 01: read select)
//   20h  R  IRR or ISR, as OCW3 last selected (IRR after reset)
//   21h  RW IMR, the mask register (bit n masks IRQ n); ICW2-ICW4 during initialisation
//
// Edge-triggered as the PC's BIOS programs it: a rising edge on IRn sets its request bit; a second
// edge before the first is acknowledged is lost. The input must still be high when the CPU
// acknowledges: a request whose line has fallen again by then (a UART whose change bits were read
// away meanwhile) comes as the default IR7, without an in-service bit. A pulse() stands for a
// source that holds its line until the acknowledge (the PIT's square wave, the keyboard's byte). Fixed
// priority, IRQ 0 highest; a request is passed to the CPU only when no request of equal or higher priority is
// in service.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "pc/ports.h"

namespace zib::pc {

class Pic final : public PortDevice, public InterruptController {
 public:
  static constexpr std::uint16_t kCommandPort = 0x20;
  static constexpr std::uint16_t kDataPort = 0x21;
  static constexpr std::uint8_t kNonSpecificEoi = 0x20;

  // The input lines IR0-IR7. A device drives its line; only the rising edge counts.
  void set_line(int irq, bool level);
  // A pulse on the line (the PIT's OUT0, a keyboard byte): rising edge, then low again.
  void pulse(int irq) {
    set_line(irq, true);
    set_line(irq, false);
    held_until_ack_ |= static_cast<std::uint8_t>(1u << irq);
  }

  // The INT output: a request may go to the CPU.
  bool interrupt_requested() const { return int_output(); }
  std::uint8_t acknowledge() override;

  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t peek(std::uint16_t port) const override;

  std::uint8_t irr() const { return irr_; }
  std::uint8_t isr() const { return isr_; }
  std::uint8_t imr() const { return imr_; }
  // Requests that came while the same line's previous request was still waiting.
  std::uint64_t lost_requests(int irq) const { return lost_[irq]; }

 private:
  void program(std::uint16_t port, std::uint8_t value);
  int highest_requestable() const;  // -1 when nothing may go to the CPU
  // Every change of the request, mask or in-service register ends here: INT follows them.
  void update_int() { set_int_output(highest_requestable() >= 0); }

  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0xFF;  // all masked until the BIOS opens them
  std::uint8_t lines_ = 0;
  std::uint8_t held_until_ack_ = 0;  // pulsed requests, high until acknowledged
  std::uint8_t vector_base_ = 0x08;
  bool read_isr_ = false;
  int init_step_ = 0;  // 0 = operational; 2..4 = expecting ICW2..ICW4
  bool expect_icw3_ = false;
  bool expect_icw4_ = false;
  std::uint64_t lost_[8] = {};
};

}  // namespace zib::pc
