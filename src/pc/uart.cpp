/*
 * Turns changes of the modem input lines into MSR delta bits and an interrupt level, and MCR
 * writes into pin changes for the connected device. Device notices, MCR writes and MSR reads meet
 * in sample(), which compares fresh levels with the high half of msr_, gathers deltas in the low
 * half and ends in update_irq(). A CTS bit left out there stays stale until settle_cts() or a
 * sample that takes CTS replaces it.
 */
#include "pc/uart.h"

namespace zib::pc {

void Uart::connect(ModemConnection* dev) {
  dev_ = dev;
  if (dev_) dev_->modem_control(dtr_pin(), rts_pin());
  // Levels are replaced without setting deltas, so plugging in a device raises no interrupt.
  msr_ = static_cast<std::uint8_t>((msr_ & msr::kDeltas) | levels_now());
  cts_left_out_ = false;
}

std::uint8_t Uart::levels_of(const ModemInputs& in) {
  std::uint8_t v = 0;
  if (in.cts) v |= msr::kCts;
  if (in.dsr) v |= msr::kDsr;
  if (in.ri) v |= msr::kRi;
  if (in.dcd) v |= msr::kDcd;
  return v;
}

std::uint8_t Uart::levels_now() {
  std::uint8_t v = 0;
  if (mcr_ & mcr::kLoop) {  // loop-back: the outputs feed the inputs inside the chip
    if (mcr_ & mcr::kRts) v |= msr::kCts;
    if (mcr_ & mcr::kDtr) v |= msr::kDsr;
    if (mcr_ & mcr::kOut1) v |= msr::kRi;
    if (mcr_ & mcr::kOut2) v |= msr::kDcd;
    return v;
  }
  return dev_ ? levels_of(dev_->modem_inputs()) : 0;
}

// Where CTS was left out, the CTS bit of the old levels is not known: DCTS is set then, so that
// bit moves no delta, and nobody follows the lines to be told of it.
void Uart::sample(bool cts_seen) {
  std::optional<ModemInputs> but_cts;
  if (!cts_seen && (msr_ & msr::kDcts) && !lines_changed_ && dev_ && !(mcr_ & mcr::kLoop))
    but_cts = dev_->modem_inputs_but_cts();
  // The old CTS bit is carried over, so it cannot show up in `changed`.
  std::uint8_t now = but_cts
                         ? static_cast<std::uint8_t>((levels_of(*but_cts) & ~msr::kCts) | (msr_ & msr::kCts))
                         : levels_now();
  cts_left_out_ = but_cts.has_value();
  std::uint8_t old = msr_ & msr::kLevels;
  std::uint8_t changed = now ^ old;
  std::uint8_t deltas = msr_ & msr::kDeltas;
  if (changed & msr::kCts) deltas |= msr::kDcts;
  if (changed & msr::kDsr) deltas |= msr::kDdsr;
  if (changed & msr::kDcd) deltas |= msr::kDdcd;
  if ((old & msr::kRi) && !(now & msr::kRi)) deltas |= msr::kTeri;
  // With msr_ 10h and CTS and DSR now high, now is 30h, changed 20h and the result 32h.
  msr_ = static_cast<std::uint8_t>(now | deltas);
  update_irq();
  if (changed && lines_changed_) lines_changed_();
}

void Uart::settle_cts() const {
  if (!cts_left_out_) return;
  // The flag is set only by a sample that had a device, and connect() clears it, so dev_ is not
  // null here.
  cts_left_out_ = false;
  msr_ = static_cast<std::uint8_t>((msr_ & ~msr::kCts) | (dev_->left_out_cts() ? msr::kCts : 0));
}

void Uart::inputs_changed() {
  sample(false);
}

void Uart::update_irq() {
  bool level = interrupt_pending() && (mcr_ & mcr::kOut2);
  if (level == irq_level_) return;
  irq_level_ = level;
  if (irq_) irq_(level);
}

std::uint8_t Uart::read(std::uint16_t port) {
  switch (port - base_) {
    case uart_reg::kMsr: {
      // Sampling first lets a change since the last sample show in this read; 32h is returned and
      // 30h stays.
      sample(true);
      std::uint8_t v = msr_;
      msr_ &= msr::kLevels;
      update_irq();
      return v;
    }
    default:
      return peek(port);
  }
}

std::uint8_t Uart::peek(std::uint16_t port) const {
  bool dlab = lcr_ & kLcrDlab;
  switch (port - base_) {
    case uart_reg::kData:
      return dlab ? dll_ : 0;
    case uart_reg::kIer:
      return dlab ? dlm_ : ier_;
    case uart_reg::kIir:
      return interrupt_pending() ? 0x00 : kIirNoInterrupt;  // 00h: modem status, the only source
    case uart_reg::kLcr:
      return lcr_;
    case uart_reg::kMcr:
      return mcr_;
    case uart_reg::kLsr:
      return kLsrTransmitterIdle;
    case uart_reg::kMsr:
      settle_cts();
      return msr_;
    case uart_reg::kScr:
      return scr_;
  }
  return 0xFF;
}

void Uart::write(std::uint16_t port, std::uint8_t v) {
  bool dlab = lcr_ & kLcrDlab;
  switch (port - base_) {
    case uart_reg::kData:
      if (dlab) dll_ = v;
      return;
    case uart_reg::kIer:
      if (dlab) {
        dlm_ = v;
      } else {
        ier_ = v & kIerWritable;
        // Deltas already standing raise the line as soon as bit 3 is enabled.
        update_irq();
      }
      return;
    case uart_reg::kLcr:
      lcr_ = v;
      return;
    case uart_reg::kMcr: {
      bool dtr = dtr_pin(), rts = rts_pin();
      std::uint8_t old = mcr_;
      mcr_ = v & mcr::kWritable;
      // Loop-back drops both pins: 0Bh to 1Bh tells the device false, false, and the sample below
      // then takes levels B0h.
      if (dev_ && (dtr != dtr_pin() || rts != rts_pin())) dev_->modem_control(dtr_pin(), rts_pin());
      if (mcr_ != old && lines_changed_) lines_changed_();
      // Comes after modem_control() so the device answers for the new pins; its update_irq() also
      // applies a changed OUT2.
      sample(false);
      return;
    }
    case uart_reg::kScr:
      scr_ = v;
      return;
  }
}

}  // namespace zib::pc
