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
// A character outside ASCII arrives in UTF-8 and becomes what a PC keyboard does for it: Alt held
// and its code page 437 code on the keypad, which the BIOS turns into that character. A byte with
// the high bit set that does not begin a UTF-8 character is 8-bit meta, as before (so Alt+C then
// Alt+< from such a terminal, C3h BCh, reads as "ü").
//
// Only a lone Esc or a UTF-8 character cut short is ambiguous (the start of a sequence or a key of
// its own): decode_keys() leaves it unconsumed unless told that no more bytes are coming, which
// the caller says after a short wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace zib::app {

namespace mods = pc::mod;

// A key of the PC keyboard by its set-1 make code; extended keys are the enhanced keyboard's grey
// keys, sent with an E0h prefix.
struct PcKey {
  std::uint8_t scan = 0;
  bool extended = false;
  bool operator==(const PcKey&) const = default;
};

// The PC's keys as the terminal names them, from the keyboard's scan codes: the keypad's keys plain,
// the grey cursor block beside them extended.
namespace keys {
namespace scan = pc::scan;
inline constexpr PcKey kEsc{scan::kEsc}, kBackspace{scan::kBackspace}, kTab{scan::kTab}, kEnter{scan::kEnter};
inline constexpr PcKey kSpace{scan::kSpace}, kLeftCtrl{scan::kCtrl}, kLeftShift{scan::kLeftShift};
inline constexpr PcKey kLeftAlt{scan::kAlt}, kNumLock{scan::kNumLock};
inline constexpr PcKey kF1{scan::kF1}, kF2{scan::kF2}, kF3{scan::kF3}, kF4{scan::kF4}, kF5{scan::kF5};
inline constexpr PcKey kF6{scan::kF6}, kF7{scan::kF7}, kF8{scan::kF8}, kF9{scan::kF9}, kF10{scan::kF10};
inline constexpr PcKey kF11{scan::kF11}, kF12{scan::kF12};
inline constexpr PcKey kKeypad0{scan::kIns}, kKeypad1{scan::kEnd}, kKeypad2{scan::kDown},
    kKeypad3{scan::kPgDn};
inline constexpr PcKey kKeypad4{scan::kLeft}, kKeypad5{scan::kCentre}, kKeypad6{scan::kRight};
inline constexpr PcKey kKeypad7{scan::kHome}, kKeypad8{scan::kUp}, kKeypad9{scan::kPgUp};
inline constexpr PcKey kKeypadDot{scan::kDel}, kKeypadPlus{scan::kPadPlus}, kKeypadMinus{scan::kPadMinus};
inline constexpr PcKey kKeypadStar{scan::kPadStar}, kKeypadEnter{scan::kEnter, true};
inline constexpr PcKey kKeypadSlash{pc::keystroke_for('/')->scan, true};
inline constexpr PcKey kUp{scan::kUp, true}, kDown{scan::kDown, true}, kLeft{scan::kLeft, true};
inline constexpr PcKey kRight{scan::kRight, true}, kHome{scan::kHome, true}, kEnd{scan::kEnd, true};
inline constexpr PcKey kPageUp{scan::kPgUp, true}, kPageDown{scan::kPgDn, true};
inline constexpr PcKey kInsert{scan::kIns, true}, kDelete{scan::kDel, true};
}  // namespace keys

// The key a printable character is on, unshifted (Ctrl+] is ']''s key with Ctrl).
constexpr PcKey key_of(char c) {
  return PcKey{pc::keystroke_for(c)->scan};
}

struct KeyEvent {
  PcKey key;
  std::uint8_t modifiers = 0;  // mods::
  // The character typed, for a printable key without Ctrl or Alt (the panel's text entry); else 0.
  char text = 0;
  // A character outside ASCII (no key; `key` is empty): its code page 437 code, which the PC enters
  // with Alt and the keypad, or, for one the code page lacks, its code point and nothing to type.
  std::uint8_t alt_code = 0;
  char32_t foreign = 0;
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

// The controller bytes for one press and release of the event's key with its modifiers, or for
// the Alt + keypad entry of its character (nothing for a foreign one). An XT's keyboard has no
// extended keys (their keypad twins are sent) and no F11 or F12 (nothing is sent).
std::vector<std::uint8_t> scan_codes(const KeyEvent& e, bool enhanced_keyboard);

}  // namespace zib::app
