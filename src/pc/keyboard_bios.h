// The ROM BIOS's keyboard services: the IRQ 1 handler (INT 09h) and the keyboard read (INT 16h).
//
// INT 09h runs on every byte the keyboard sends, key-downs and key-ups alike. It enables
// interrupts (a tick may nest in it), reads the code at port 60h (on an XT it then acknowledges it
// with a pulse on port 61h bit 7), keeps the shift and lock states in 0040:0017 and 0040:0018, turns
// a key-down into a 16-bit key code (scan code high, character low) and appends it to the 15-key ring
// buffer at 0040:001E, and ends the interrupt at the PIC. When the buffer is full the key is dropped.
//
// The key code depends on the modifiers in a fixed order: Alt over Ctrl over Shift, so Ctrl+Alt+K
// gives the Alt code 2500h. Caps Lock shifts the letters only; on the keypad Num Lock and Shift
// cancel each other (keypad 8 is 4800h Up, 4838h "8" with Num Lock on). Alt with keypad digits
// enters a character code that is stored when Alt comes up. Keys without a code in a column (Ctrl+1,
// Alt+Tab, keypad 5 without Num Lock) are dropped, as the BIOS of the 84-key keyboard drops them;
// the enhanced keyboard's E0h prefix makes its grey keys act like the keypad's cursor keys.
//
// INT 16h: AH=00h waits for a key (halting with interrupts enabled) and returns it in AX, AH=01h
// reports in ZF whether a key waits (ZF clear, AX = that key, left in the buffer), AH=02h returns
// the shift flags in AL. Each call costs a few microseconds, so a loop polling AH=01h lets time run.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "pc/memory.h"

namespace zib::pc {

namespace bda {
inline constexpr std::uint16_t kAltKeypad = 0x19;       // byte: code being entered with Alt + keypad
inline constexpr std::uint16_t kKeyboardFlags3 = 0x96;  // byte: bit 1 E0h seen, 2 right Ctrl, 3 right Alt
}  // namespace bda

// 0040:0017
namespace kbflag {
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
inline constexpr std::uint8_t kScrollLock = 0x10;
inline constexpr std::uint8_t kNumLock = 0x20;
inline constexpr std::uint8_t kCapsLock = 0x40;
inline constexpr std::uint8_t kInsert = 0x80;
}  // namespace kbflag

// 0040:0018: keys held down
namespace kbflag2 {
inline constexpr std::uint8_t kLeftCtrl = 0x01;
inline constexpr std::uint8_t kLeftAlt = 0x02;
inline constexpr std::uint8_t kScrollLockDown = 0x10;
inline constexpr std::uint8_t kNumLockDown = 0x20;
inline constexpr std::uint8_t kCapsLockDown = 0x40;
inline constexpr std::uint8_t kInsertDown = 0x80;
}  // namespace kbflag2

// 0040:0096
namespace kbflag3 {
inline constexpr std::uint8_t kExtendedPrefix = 0x02;
inline constexpr std::uint8_t kRightCtrl = 0x04;
inline constexpr std::uint8_t kRightAlt = 0x08;
}  // namespace kbflag3

class KeyboardBios {
 public:
  KeyboardBios(Cpu& cpu, Memory& mem)
      : cpu_(cpu),
        mem_(mem),
        service_cost_(cpu.machine_class() == MachineClass::XT ? microseconds(40) : microseconds(5)) {}
  // Places the handlers at their ROM addresses, points INT 09h and 16h at them, empties the buffer.
  void power_on();

  // How many keys wait in the BIOS buffer (for tests and the scenario runner).
  std::size_t buffered() const;

  // The key code for a key-down with the given shift flags (0040:0017), 0 for none. Alt + keypad
  // digits and the E0h prefix are the handler's business and not seen here.
  static std::uint16_t key_code(std::uint8_t scan, std::uint8_t shift_flags);

 private:
  void keyboard_interrupt(Registers& r);
  void process(std::uint8_t code);
  void store(std::uint16_t key);
  void services(Registers& r);

  std::uint8_t get(std::uint16_t off) const { return mem_.read8(bda::kSegment, off); }
  void put(std::uint16_t off, std::uint8_t v) { mem_.write8(bda::kSegment, off, v); }

  Cpu& cpu_;
  Memory& mem_;
  // What the BIOS's instructions take, so that a program polling AH=01h still lets time run.
  Ticks service_cost_;
};

}  // namespace zib::pc
