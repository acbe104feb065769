// From what a terminal sends to the keys a PC keyboard would have pressed.
//
// A terminal reports keys as bytes: printable characters, control codes, and escape sequences in a
// few dialects (xterm's CSI and SS3 forms with a modifier parameter, the Linux console's own function
// keys, ESC before a key for Alt, the high bit set for Alt in the 8-bit meta form). decode_keys()
// turns them into KeyEvents naming the physical PC key (its set-1 scan code) and the modifiers held,
// and scan_codes() into the make and break bytes the keyboard controller sends, modifiers pressed
// around the key. The BIOS then does the translation to key codes, shift states and all, exactly as
// for a real keyboard.
//
// Only a lone Esc is ambiguous (the start of a sequence or the key itself): decode_keys() leaves an
// incomplete sequence unconsumed unless told that no more bytes are coming, which the caller says
// after a short wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zib::app {

namespace mods {
inline constexpr std::uint8_t kShift = 0x01;
inline constexpr std::uint8_t kCtrl = 0x02;
inline constexpr std::uint8_t kAlt = 0x04;
}  // namespace mods

// A key of the PC keyboard by its set-1 make code; extended keys are the enhanced keyboard's grey
// keys, sent with an E0h prefix.
struct PcKey {
  std::uint8_t scan = 0;
  bool extended = false;
  bool operator==(const PcKey&) const = default;
};

namespace keys {
inline constexpr PcKey kEsc{0x01}, kBackspace{0x0E}, kTab{0x0F}, kEnter{0x1C}, kSpace{0x39};
inline constexpr PcKey kLeftCtrl{0x1D}, kLeftShift{0x2A}, kLeftAlt{0x38}, kNumLock{0x45};
inline constexpr PcKey kF1{0x3B}, kF2{0x3C}, kF3{0x3D}, kF4{0x3E}, kF5{0x3F}, kF6{0x40}, kF7{0x41};
inline constexpr PcKey kF8{0x42}, kF9{0x43}, kF10{0x44}, kF11{0x57}, kF12{0x58};
inline constexpr PcKey kKeypad0{0x52}, kKeypad1{0x4F}, kKeypad2{0x50}, kKeypad3{0x51}, kKeypad4{0x4B};
inline constexpr PcKey kKeypad5{0x4C}, kKeypad6{0x4D}, kKeypad7{0x47}, kKeypad8{0x48}, kKeypad9{0x49};
inline constexpr PcKey kKeypadDot{0x53}, kKeypadPlus{0x4E}, kKeypadMinus{0x4A}, kKeypadStar{0x37};
inline constexpr PcKey kKeypadEnter{0x1C, true}, kKeypadSlash{0x35, true};
inline constexpr PcKey kUp{0x48, true}, kDown{0x50, true}, kLeft{0x4B, true}, kRight{0x4D, true};
inline constexpr PcKey kHome{0x47, true}, kEnd{0x4F, true}, kPageUp{0x49, true}, kPageDown{0x51, true};
inline constexpr PcKey kInsert{0x52, true}, kDelete{0x53, true};
}  // namespace keys

struct KeyEvent {
  PcKey key;
  std::uint8_t modifiers = 0;  // mods::
  // The character typed, for a printable key without Ctrl or Alt (the panel's text entry); else 0.
  char text = 0;
  bool operator==(const KeyEvent&) const = default;
};

struct DecodedKeys {
  std::vector<KeyEvent> events;
  std::size_t consumed = 0;  // bytes used; the rest is the start of a sequence still arriving
};

// Decodes as many whole keys as `bytes` holds. With `final` set, an incomplete sequence at the end
// is taken as the lone Esc it began with.
DecodedKeys decode_keys(std::string_view bytes, bool final);

// The key a printable ASCII character is typed with on a US keyboard, Shift included when needed.
KeyEvent key_for_char(char c);

// The controller bytes for one press and release of the event's key with its modifiers. An XT's
// keyboard has no extended keys (their keypad twins are sent) and no F11 or F12 (nothing is sent).
std::vector<std::uint8_t> scan_codes(const KeyEvent& e, bool enhanced_keyboard);

}  // namespace zib::app
