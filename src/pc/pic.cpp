/*
 * Keeps rising edges on eight input lines as request bits and picks the one the CPU may take. An
 * acknowledge clears that request and, if its input is still up, marks it in service, where it
 * blocks its own and lower priorities until an EOI or a new initialisation. INT is derived from
 * the same choice that acknowledge() makes, so the two agree.
 */
#include "pc/pic.h"

namespace zib::pc {

void Pic::set_line(int irq, bool level) {
  std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  bool was = lines_ & bit;
  lines_ = level ? (lines_ | bit) : (lines_ & ~bit);
  if (level && !was) {
    if (irr_ & bit) ++lost_[irq];
    irr_ |= bit;
    update_int();
  }
}

int Pic::highest_requestable() const {
  std::uint8_t req = irr_ & ~imr_;
  for (int i = 0; i < 8; ++i) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
    // Testing service before request makes a level wait for its own EOI: with IRQ 1 in service,
    // requests 03h give 0 but 06h give -1.
    if (isr_ & bit) return -1;  // this or a higher priority is in service
    if (req & bit) return i;
  }
  return -1;
}

std::uint8_t Pic::acknowledge() {
  int i = highest_requestable();
  if (i < 0) return static_cast<std::uint8_t>(vector_base_ + 7);  // spurious IRQ 7, as the 8259 gives
  std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
  irr_ &= ~bit;
  // pulse() has already dropped the line, so its held bit stands in for the level here.
  bool still_high = (lines_ & bit) || (held_until_ack_ & bit);
  held_until_ack_ &= ~bit;
  if (still_high) isr_ |= bit;
  update_int();
  return static_cast<std::uint8_t>(vector_base_ + (still_high ? i : 7));
}

std::uint8_t Pic::read(std::uint16_t port) {
  return peek(port);
}

std::uint8_t Pic::peek(std::uint16_t port) const {
  if (port == kDataPort) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::write(std::uint16_t port, std::uint8_t v) {
  program(port, v);
  update_int();
}

void Pic::program(std::uint16_t port, std::uint8_t v) {
  if (port == kCommandPort) {
    if (v & 0x10) {  // ICW1: start of initialisation
      init_step_ = 2;
      expect_icw3_ = !(v & 0x02);  // cascade mode (the AT's master): ICW3 follows
      expect_icw4_ = v & 0x01;
      imr_ = 0;
      isr_ = 0;
      // lines_ is kept, so an input that is already high must fall and rise again to make a
      // request.
      irr_ = 0;
      held_until_ack_ = 0;
      read_isr_ = false;
      return;
    }
    if ((v & 0x18) == 0x00) {  // OCW2
      std::uint8_t cmd = v & 0xE0;
      if (cmd == 0x20) {  // non-specific EOI: the highest priority in service ends
        for (int i = 0; i < 8; ++i) {
          if (isr_ & (1u << i)) {
            isr_ &= static_cast<std::uint8_t>(~(1u << i));
            break;
          }
        }
      } else if (cmd == 0x60) {  // specific EOI
        isr_ &= static_cast<std::uint8_t>(~(1u << (v & 7)));
      }
      return;
    }
    if ((v & 0x18) == 0x08) {  // OCW3
      if (v & 0x02) read_isr_ = v & 0x01;
    }
    return;
  }
  switch (init_step_) {
    case 2:
      vector_base_ = v & 0xF8;
      // ICW1 11h leads through steps 2, 3, 4 and 0, while 13h skips step 3.
      init_step_ = expect_icw3_ ? 3 : expect_icw4_ ? 4 : 0;
      return;
    case 3:
      init_step_ = expect_icw4_ ? 4 : 0;
      return;
    case 4:
      init_step_ = 0;
      return;
    default:
      imr_ = v;
  }
}

}  // namespace zib::pc
