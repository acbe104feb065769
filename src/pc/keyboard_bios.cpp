#include "pc/keyboard_bios.h"

#include <array>

#include "pc/bios.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/system_port.h"

namespace zib::pc {

namespace {

// One row per make code: the key code with no modifier, with Shift, with Ctrl, with Alt; 0 = no key.
struct KeyRow {
  std::uint16_t normal, shift, ctrl, alt;
};

constexpr KeyRow letter(std::uint8_t scan, char lower) {
  auto s = static_cast<std::uint16_t>(scan << 8);
  auto c = static_cast<std::uint16_t>(lower);
  return {static_cast<std::uint16_t>(s | c), static_cast<std::uint16_t>(s | (c - 0x20)),
          static_cast<std::uint16_t>(s | (c - 0x60)), s};
}

constexpr KeyRow function_key(std::uint8_t scan) {
  // F1-F10 are 3Bh-44h; their shifted, Ctrl and Alt codes are the three blocks 54h, 5Eh and 68h.
  return {static_cast<std::uint16_t>(scan << 8), static_cast<std::uint16_t>((scan + 0x19) << 8),
          static_cast<std::uint16_t>((scan + 0x23) << 8), static_cast<std::uint16_t>((scan + 0x2D) << 8)};
}

constexpr std::uint8_t kLastScan = 0x53;

constexpr std::array<KeyRow, kLastScan + 1> make_table() {
  std::array<KeyRow, kLastScan + 1> t{};
  t[0x01] = {0x011B, 0x011B, 0x011B, 0};
  // The digit row: Ctrl gives only NUL (Ctrl+2) and RS (Ctrl+6); Alt gives 7800h-8300h.
  constexpr std::uint16_t kDigitShift[10] = {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')'};
  for (int i = 0; i < 10; ++i) {
    auto scan = static_cast<std::uint8_t>(0x02 + i);
    auto s = static_cast<std::uint16_t>(scan << 8);
    char digit = static_cast<char>(i == 9 ? '0' : '1' + i);
    t[scan] = {static_cast<std::uint16_t>(s | digit), static_cast<std::uint16_t>(s | kDigitShift[i]), 0,
               static_cast<std::uint16_t>((0x78 + i) << 8)};
  }
  t[0x03].ctrl = 0x0300;
  t[0x07].ctrl = 0x071E;
  t[0x0C] = {0x0C2D, 0x0C5F, 0x0C1F, 0x8200};
  t[0x0D] = {0x0D3D, 0x0D2B, 0, 0x8300};
  t[0x0E] = {0x0E08, 0x0E08, 0x0E7F, 0};
  t[0x0F] = {0x0F09, 0x0F00, 0, 0};
  constexpr char kTop[] = "qwertyuiop";
  for (int i = 0; i < 10; ++i) t[0x10 + i] = letter(static_cast<std::uint8_t>(0x10 + i), kTop[i]);
  t[0x1A] = {0x1A5B, 0x1A7B, 0x1A1B, 0};
  t[0x1B] = {0x1B5D, 0x1B7D, 0x1B1D, 0};
  t[0x1C] = {0x1C0D, 0x1C0D, 0x1C0A, 0};
  constexpr char kHome[] = "asdfghjkl";
  for (int i = 0; i < 9; ++i) t[0x1E + i] = letter(static_cast<std::uint8_t>(0x1E + i), kHome[i]);
  t[0x27] = {0x273B, 0x273A, 0, 0};
  t[0x28] = {0x2827, 0x2822, 0, 0};
  t[0x29] = {0x2960, 0x297E, 0, 0};
  t[0x2B] = {0x2B5C, 0x2B7C, 0x2B1C, 0};
  constexpr char kBottom[] = "zxcvbnm";
  for (int i = 0; i < 7; ++i) t[0x2C + i] = letter(static_cast<std::uint8_t>(0x2C + i), kBottom[i]);
  t[0x33] = {0x332C, 0x333C, 0, 0};
  t[0x34] = {0x342E, 0x343E, 0, 0};
  t[0x35] = {0x352F, 0x353F, 0, 0};
  t[0x37] = {0x372A, 0, 0x7200, 0};  // Shift+PrtSc prints the screen: no key
  t[0x39] = {0x3920, 0x3920, 0x3920, 0x3920};
  for (std::uint8_t f = 0x3B; f <= 0x44; ++f) t[f] = function_key(f);
  // The keypad: the cursor column, the digit column (Num Lock xor Shift), Ctrl's cursor codes.
  t[0x47] = {0x4700, 0x4737, 0x7700, 0};
  t[0x48] = {0x4800, 0x4838, 0, 0};
  t[0x49] = {0x4900, 0x4939, 0x8400, 0};
  t[0x4A] = {0x4A2D, 0x4A2D, 0, 0};
  t[0x4B] = {0x4B00, 0x4B34, 0x7300, 0};
  t[0x4C] = {0, 0x4C35, 0, 0};
  t[0x4D] = {0x4D00, 0x4D36, 0x7400, 0};
  t[0x4E] = {0x4E2B, 0x4E2B, 0, 0};
  t[0x4F] = {0x4F00, 0x4F31, 0x7500, 0};
  t[0x50] = {0x5000, 0x5032, 0, 0};
  t[0x51] = {0x5100, 0x5133, 0x7600, 0};
  t[0x52] = {0x5200, 0x5230, 0, 0};
  t[0x53] = {0x5300, 0x532E, 0, 0};
  return t;
}

constexpr auto kKeys = make_table();

// The codes the key tables of the resident program compare against.
static_assert(kKeys[0x48].normal == 0x4800 && kKeys[0x0F].normal == 0x0F09 && kKeys[0x0F].shift == 0x0F00);
static_assert(kKeys[0x3E].normal == 0x3E00 && kKeys[0x44].normal == 0x4400 && kKeys[0x41].shift == 0x5A00);
static_assert(kKeys[0x25].alt == 0x2500 && kKeys[0x25].ctrl == 0x250B && kKeys[0x01].normal == 0x011B);

bool is_letter(std::uint8_t scan) {
  return (kKeys[scan].normal & 0xFF) >= 'a' && (kKeys[scan].normal & 0xFF) <= 'z';
}
bool is_keypad(std::uint8_t scan) {
  return scan >= scan::kHome && scan <= scan::kDel;
}
// The digit of a keypad key, for Alt + keypad entry; -1 for the keypad's other keys.
constexpr int keypad_digit(std::uint8_t scan) {
  for (std::size_t d = 0; d < kKeypadDigitKeys.size(); ++d)
    if (kKeypadDigitKeys[d] == scan) return static_cast<int>(d);
  return -1;
}
static_assert(keypad_digit(scan::kHome) == 7 && keypad_digit(scan::kIns) == 0 &&
              keypad_digit(scan::kDel) == -1);

constexpr std::uint16_t kBufferStart = bda::kKeyboardBuffer;
constexpr std::uint16_t kBufferEnd = bda::kKeyboardBufferEnd;

std::uint16_t next_slot(std::uint16_t off) {
  off = static_cast<std::uint16_t>(off + 2);
  return off == kBufferEnd ? kBufferStart : off;
}

}  // namespace

std::uint16_t KeyboardBios::key_code(std::uint8_t scan, std::uint8_t f) {
  if (scan == 0 || scan > kLastScan) return 0;
  const KeyRow& row = kKeys[scan];
  if (f & kbflag::kAlt) return row.alt;
  if (f & kbflag::kCtrl) return row.ctrl;
  bool shift = f & (kbflag::kLeftShift | kbflag::kRightShift);
  if (is_keypad(scan)) return (shift != bool(f & kbflag::kNumLock)) ? row.shift : row.normal;
  if (is_letter(scan) && (f & kbflag::kCapsLock)) shift = !shift;
  return shift ? row.shift : row.normal;
}

void KeyboardBios::power_on() {
  cpu_.set_vector(0x09, cpu_.define_code(rom::kKeyboard, [this](Registers& r) { keyboard_interrupt(r); }));
  cpu_.set_vector(0x16, cpu_.define_code(rom::kKeyboardServices, [this](Registers& r) { services(r); }));
  mem_.write16(bda::kSegment, bda::kKeyboardHead, kBufferStart);
  mem_.write16(bda::kSegment, bda::kKeyboardTail, kBufferStart);
  put(bda::kKeyboardFlags, 0);
  put(bda::kKeyboardFlags2, 0);
  put(bda::kAltKeypad, 0);
  put(bda::kKeyboardFlags3, 0);
}

std::size_t KeyboardBios::buffered() const {
  std::uint16_t head = mem_.read16(bda::kSegment, bda::kKeyboardHead);
  std::uint16_t tail = mem_.read16(bda::kSegment, bda::kKeyboardTail);
  std::size_t n = 0;
  for (std::uint16_t p = head; p != tail && n < 16; p = next_slot(p)) ++n;
  return n;
}

// INT 09h, on IRQ 1. Runs with interrupts enabled after its first instruction, so a timer tick may
// nest in it; a second key cannot, because IRQ 1 stays in service until the end-of-interrupt.
void KeyboardBios::keyboard_interrupt(Registers&) {
  cpu_.sti();
  std::uint8_t code = cpu_.in(Keyboard::kDataPort);
  if (cpu_.machine_class() == MachineClass::XT) {
    std::uint8_t b = cpu_.in(SystemPort::kPortB);
    cpu_.out(SystemPort::kPortB, static_cast<std::uint8_t>(b | SystemPort::kXtKeyboardAck));
    cpu_.out(SystemPort::kPortB, b);
  }
  process(code);
  cpu_.cli();
  cpu_.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

void KeyboardBios::process(std::uint8_t code) {
  std::uint8_t f3 = get(bda::kKeyboardFlags3);
  if (code == scan::kExtended) {
    put(bda::kKeyboardFlags3, f3 | kbflag3::kExtendedPrefix);
    return;
  }
  bool extended = f3 & kbflag3::kExtendedPrefix;
  f3 &= static_cast<std::uint8_t>(~kbflag3::kExtendedPrefix);
  put(bda::kKeyboardFlags3, f3);

  bool up = code & scan::kBreak;
  auto key = static_cast<std::uint8_t>(code & ~scan::kBreak);
  std::uint8_t f = get(bda::kKeyboardFlags);
  std::uint8_t f2 = get(bda::kKeyboardFlags2);
  auto set = [up](std::uint8_t& byte, std::uint8_t bit) {
    byte = up ? static_cast<std::uint8_t>(byte & ~bit) : static_cast<std::uint8_t>(byte | bit);
  };

  switch (key) {
    case scan::kLeftShift:
    case scan::kRightShift:
      // The enhanced keyboard wraps its grey keys in E0h-prefixed fake shifts; they are not keys.
      if (!extended) set(f, key == scan::kLeftShift ? kbflag::kLeftShift : kbflag::kRightShift);
      put(bda::kKeyboardFlags, f);
      return;
    case scan::kCtrl:
    case scan::kAlt: {
      bool ctrl = key == scan::kCtrl;
      if (extended)
        set(f3, ctrl ? kbflag3::kRightCtrl : kbflag3::kRightAlt);
      else
        set(f2, ctrl ? kbflag2::kLeftCtrl : kbflag2::kLeftAlt);
      bool left = f2 & (ctrl ? kbflag2::kLeftCtrl : kbflag2::kLeftAlt);
      bool right = f3 & (ctrl ? kbflag3::kRightCtrl : kbflag3::kRightAlt);
      std::uint8_t bit = ctrl ? kbflag::kCtrl : kbflag::kAlt;
      bool was_down = f & bit;
      f = (left || right) ? (f | bit) : static_cast<std::uint8_t>(f & ~bit);
      put(bda::kKeyboardFlags, f);
      put(bda::kKeyboardFlags2, f2);
      put(bda::kKeyboardFlags3, f3);
      if (!ctrl && was_down && !(f & bit)) {
        // Alt released: a code entered on the keypad meanwhile becomes a key with scan code 0.
        std::uint8_t entered = get(bda::kAltKeypad);
        put(bda::kAltKeypad, 0);
        if (entered) store(entered);
      }
      return;
    }
    case scan::kCapsLock:
    case scan::kNumLock:
    case scan::kScrollLock: {
      std::uint8_t down = key == scan::kCapsLock  ? kbflag2::kCapsLockDown
                          : key == scan::kNumLock ? kbflag2::kNumLockDown
                                                  : kbflag2::kScrollLockDown;
      std::uint8_t lock = key == scan::kCapsLock  ? kbflag::kCapsLock
                          : key == scan::kNumLock ? kbflag::kNumLock
                                                  : kbflag::kScrollLock;
      // A held key repeats its make code; only the first one toggles.
      if (!up && !(f2 & down)) f ^= lock;
      set(f2, down);
      put(bda::kKeyboardFlags, f);
      put(bda::kKeyboardFlags2, f2);
      return;
    }
    default:
      break;
  }

  if (key == scan::kIns) {
    bool as_insert = extended || (f & (kbflag::kAlt | kbflag::kCtrl)) ||
                     (bool(f & (kbflag::kLeftShift | kbflag::kRightShift)) == bool(f & kbflag::kNumLock));
    if (up) {
      put(bda::kKeyboardFlags2, f2 & static_cast<std::uint8_t>(~kbflag2::kInsertDown));
      return;
    }
    if (as_insert) {
      if (f2 & kbflag2::kInsertDown) return;  // held down: no second toggle, no second key
      put(bda::kKeyboardFlags, f ^ kbflag::kInsert);
      put(bda::kKeyboardFlags2, f2 | kbflag2::kInsertDown);
    }
  }
  if (up) return;

  if (f & kbflag::kAlt) {
    if (!extended && is_keypad(key) && keypad_digit(key) >= 0) {
      auto v = static_cast<std::uint8_t>(get(bda::kAltKeypad) * 10 + keypad_digit(key));
      put(bda::kAltKeypad, v);
      return;
    }
    put(bda::kAltKeypad, 0);
  }

  std::uint16_t k;
  if (extended && key == 0x35) {
    k = 0x352F;  // the grey slash
  } else if (extended && is_keypad(key) && !(f & (kbflag::kAlt | kbflag::kCtrl))) {
    k = kKeys[key].normal;  // the grey cursor keys ignore Num Lock and Shift
  } else {
    k = key_code(key, f);
  }
  if (k) store(k);
}

void KeyboardBios::store(std::uint16_t key) {
  std::uint16_t tail = mem_.read16(bda::kSegment, bda::kKeyboardTail);
  std::uint16_t next = next_slot(tail);
  if (next == mem_.read16(bda::kSegment, bda::kKeyboardHead)) return;  // full: the key is lost
  mem_.write16(bda::kSegment, tail, key);
  mem_.write16(bda::kSegment, bda::kKeyboardTail, next);
}

static_assert(bda::kKeyboardTail == bda::kKeyboardHead + 2);

void KeyboardBios::services(Registers& r) {
  cpu_.sti();
  cpu_.spend(service_cost_);
  if (r.ah() == 0x01) {
    // A program polls this in a loop: the head and tail are one dword of the data area.
    std::uint32_t ends = mem_.read32_flat(Memory::linear(bda::kSegment, bda::kKeyboardHead));
    auto head = static_cast<std::uint16_t>(ends);
    bool empty = head == static_cast<std::uint16_t>(ends >> 16);
    r.set_zero(empty);
    if (!empty) r.ax = mem_.read16(bda::kSegment, head);
    return;
  }
  switch (r.ah()) {
    case 0x00: {
      while (mem_.read16(bda::kSegment, bda::kKeyboardHead) == mem_.read16(bda::kSegment, bda::kKeyboardTail))
        cpu_.halt();
      cpu_.cli();
      std::uint16_t head = mem_.read16(bda::kSegment, bda::kKeyboardHead);
      r.ax = mem_.read16(bda::kSegment, head);
      mem_.write16(bda::kSegment, bda::kKeyboardHead, next_slot(head));
      return;
    }
    case 0x02:
      r.set_al(get(bda::kKeyboardFlags));
      return;
    default:
      return;
  }
}

}  // namespace zib::pc
