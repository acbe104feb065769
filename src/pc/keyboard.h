// The keyboard and its controller: scan codes (set 1, as the PC's BIOS sees them) arriving at port
// 60h, each announced on IRQ 1.
//
//   60h  R  the scan code in the output buffer (reading it empties the buffer on an AT)
//   64h  R  AT controller status: bit 0 output buffer full, bit 2 system flag, bit 4 keyboard enabled
//
// A make code is the key's number (01h Esc ... 58h); its break code has bit 7 set. Codes wait in the
// keyboard's own queue until the controller's one-byte output buffer is free: on an AT the next code
// moves in when port 60h has been read, on an XT (an 8255 shift register) when the BIOS acknowledges
// the byte with a pulse on port 61h bit 7. IRQ 1 follows the output buffer: it rises when a code moves
// in, so the 8259 sees one edge per code.
//
// Codes come from the front ends: press()/release() for a terminal that sees key-downs and key-ups,
// type_at() for scripts that type whole keystrokes at chosen times. Both are called on the driving
// thread while the machine stands still (between run_until() calls) or from scheduler events.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "pc/clock.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/scheduler.h"

namespace zib::pc {

// The scan codes of the keys that are named rather than typed as characters (set 1 make codes), for
// every front end; the printable keys are the US layout below.
namespace scan {
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kCtrl = 0x1D;
inline constexpr std::uint8_t kLeftShift = 0x2A;
inline constexpr std::uint8_t kRightShift = 0x36;
inline constexpr std::uint8_t kPadStar = 0x37;  // keypad *
inline constexpr std::uint8_t kAlt = 0x38;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kCapsLock = 0x3A;
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF2 = 0x3C;
inline constexpr std::uint8_t kF3 = 0x3D;
inline constexpr std::uint8_t kF4 = 0x3E;
inline constexpr std::uint8_t kF5 = 0x3F;
inline constexpr std::uint8_t kF6 = 0x40;
inline constexpr std::uint8_t kF7 = 0x41;
inline constexpr std::uint8_t kF8 = 0x42;
inline constexpr std::uint8_t kF9 = 0x43;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kF11 = 0x57;  // the enhanced keyboard's two, after its other keys
inline constexpr std::uint8_t kF12 = 0x58;
inline constexpr std::uint8_t kNumLock = 0x45;
inline constexpr std::uint8_t kScrollLock = 0x46;
inline constexpr std::uint8_t kHome = 0x47;  // the keypad: 7
inline constexpr std::uint8_t kUp = 0x48;    // 8
inline constexpr std::uint8_t kPgUp = 0x49;  // 9
inline constexpr std::uint8_t kPadMinus = 0x4A;
inline constexpr std::uint8_t kLeft = 0x4B;    // 4
inline constexpr std::uint8_t kCentre = 0x4C;  // 5
inline constexpr std::uint8_t kRight = 0x4D;   // 6
inline constexpr std::uint8_t kPadPlus = 0x4E;
inline constexpr std::uint8_t kEnd = 0x4F;    // 1
inline constexpr std::uint8_t kDown = 0x50;   // 2
inline constexpr std::uint8_t kPgDn = 0x51;   // 3
inline constexpr std::uint8_t kIns = 0x52;    // 0
inline constexpr std::uint8_t kDel = 0x53;    // .
inline constexpr std::uint8_t kBreak = 0x80;  // bit 7 of a break code
// The prefix an enhanced keyboard sends before its grey cursor keys, right Ctrl and right Alt.
inline constexpr std::uint8_t kExtended = 0xE0;
}  // namespace scan

// Modifier keys held around a keystroke; combine with |.
namespace mod {
inline constexpr std::uint8_t kShift = 0x01;
inline constexpr std::uint8_t kCtrl = 0x02;
inline constexpr std::uint8_t kAlt = 0x04;
}  // namespace mod

struct KeyStroke {
  std::uint8_t scan = 0;       // make code of the key
  std::uint8_t modifiers = 0;  // mod:: bits
};

// The keypad's digit keys 0 to 9 (its Ins, End, Down, PgDn, Left, 5, Right, Home, Up, PgUp).
inline constexpr std::array<std::uint8_t, 10> kKeypadDigitKeys{
    scan::kIns,    scan::kEnd,   scan::kDown, scan::kPgDn, scan::kLeft,
    scan::kCentre, scan::kRight, scan::kHome, scan::kUp,   scan::kPgUp};

// How a PC keyboard enters a character that no key types: Alt goes down, the character code's
// decimal digits are typed on the keypad, Alt comes up, and the BIOS stores the code. The make and
// break codes, in order.
std::vector<std::uint8_t> alt_keypad_codes(std::uint8_t code);

// The US layout's printable keys, by scan code from 02h: the unshifted row, then the shifted row
// (0 where a code is no printable key).
namespace us_layout {
inline constexpr std::uint8_t kFirstScan = 0x02;
inline constexpr char kPlainRow[] = "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./";
inline constexpr char kShiftedRow[] = "!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
static_assert(sizeof kPlainRow == sizeof kShiftedRow);
}  // namespace us_layout

// The keystroke that types a printable ASCII character on a US layout (letters unshifted for
// lower case, with Shift for upper case and the shifted symbols); nothing for other characters.
constexpr std::optional<KeyStroke> keystroke_for(char c) {
  if (c == ' ') return KeyStroke{scan::kSpace, 0};
  if (c == '\0') return std::nullopt;
  for (std::size_t i = 0; i + 1 < sizeof us_layout::kPlainRow; ++i) {
    auto code = static_cast<std::uint8_t>(us_layout::kFirstScan + i);
    if (us_layout::kPlainRow[i] == c) return KeyStroke{code, 0};
    if (us_layout::kShiftedRow[i] == c) return KeyStroke{code, mod::kShift};
  }
  return std::nullopt;
}
static_assert(keystroke_for('k')->scan == 0x25 && keystroke_for('A')->modifiers == mod::kShift);

class Keyboard final : public PortDevice {
 public:
  static constexpr std::uint16_t kDataPort = 0x60;
  static constexpr std::uint16_t kStatusPort = 0x64;
  static constexpr int kIrq = 1;
  static constexpr std::uint8_t kStatusOutputFull = 0x01;
  static constexpr std::uint8_t kStatusSystem = 0x04;
  static constexpr std::uint8_t kStatusEnabled = 0x10;
  // Time between the codes of one keystroke typed by type_at(): a brisk typist's key-down time.
  static constexpr Ticks kStrokeSpacing = milliseconds(5);

  Keyboard(Scheduler& sched, Pic& pic, MachineClass mc) : sched_(sched), pic_(pic), class_(mc) {}

  // A key goes down or comes up now (a break is the make code with bit 7 set).
  void press(std::uint8_t scan) { send(scan); }
  void release(std::uint8_t scan) { send(static_cast<std::uint8_t>(scan | scan::kBreak)); }
  // Any raw byte from the keyboard (an E0h prefix, a break code).
  void send(std::uint8_t code);

  // Types a keystroke starting at time t: the modifiers go down (Shift, Ctrl, Alt, in that order),
  // the key goes down and up, the modifiers come up in reverse order, kStrokeSpacing apart. Returns
  // the time just after the last code, where the next keystroke may start.
  Ticks type_at(Ticks t, KeyStroke k);
  // Sends raw codes from time t, kStrokeSpacing apart; returns the time after the last.
  Ticks send_at(Ticks t, std::span<const std::uint8_t> codes);

  // The XT's acknowledge pulse on port 61h bit 7 (wired by the machine).
  void acknowledge();

  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t peek(std::uint16_t port) const override;

  // Codes sent but not yet taken by the BIOS, including the one in the output buffer.
  std::size_t pending() const { return queue_.size() + (full_ ? 1 : 0); }

 private:
  void refill();

  Scheduler& sched_;
  Pic& pic_;
  MachineClass class_;
  std::deque<std::uint8_t> queue_;
  std::uint8_t output_ = 0;
  bool full_ = false;
};

}  // namespace zib::pc
