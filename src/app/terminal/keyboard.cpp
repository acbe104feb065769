#include "app/terminal/keyboard.h"

#include <array>
#include <optional>

#include "app/cp437.h"

namespace zib::app {

namespace {

using namespace keys;

// CSI <n> ~ in xterm and the Linux console. The console's F13-F20 are its Shift+F3 to Shift+F10.
struct TildeKey {
  int n;
  PcKey key;
  std::uint8_t modifiers;
};
// clang-format off
constexpr TildeKey kTildeKeys[] = {
    {1, kHome, 0},        {2, kInsert, 0},      {3, kDelete, 0},      {4, kEnd, 0},
    {5, kPageUp, 0},      {6, kPageDown, 0},    {7, kHome, 0},        {8, kEnd, 0},
    {11, kF1, 0},         {12, kF2, 0},         {13, kF3, 0},         {14, kF4, 0},
    {15, kF5, 0},         {17, kF6, 0},         {18, kF7, 0},         {19, kF8, 0},
    {20, kF9, 0},         {21, kF10, 0},        {23, kF11, 0},        {24, kF12, 0},
    {25, kF3, mods::kShift}, {26, kF4, mods::kShift}, {28, kF5, mods::kShift}, {29, kF6, mods::kShift},
    {31, kF7, mods::kShift}, {32, kF8, mods::kShift}, {33, kF9, mods::kShift}, {34, kF10, mods::kShift},
};
// clang-format on

// The final letter of CSI and SS3 sequences; `ss3_only` ones are the keypad in application mode.
struct FinalKey {
  char final;
  PcKey key;
  std::uint8_t modifiers;
  bool ss3_only;
};
// clang-format off
constexpr FinalKey kFinalKeys[] = {
    {'A', kUp, 0, false},          {'B', kDown, 0, false},        {'C', kRight, 0, false},
    {'D', kLeft, 0, false},        {'H', kHome, 0, false},        {'F', kEnd, 0, false},
    {'E', kKeypad5, 0, false},     {'G', kKeypad5, 0, false},     {'P', kF1, 0, false},
    {'Q', kF2, 0, false},          {'R', kF3, 0, false},          {'S', kF4, 0, false},
    {'Z', kTab, mods::kShift, false},
    {'p', kKeypad0, 0, true},      {'q', kKeypad1, 0, true},      {'r', kKeypad2, 0, true},
    {'s', kKeypad3, 0, true},      {'t', kKeypad4, 0, true},      {'u', kKeypad5, 0, true},
    {'v', kKeypad6, 0, true},      {'w', kKeypad7, 0, true},      {'x', kKeypad8, 0, true},
    {'y', kKeypad9, 0, true},      {'n', kKeypadDot, 0, true},    {'M', kKeypadEnter, 0, true},
    {'k', kKeypadPlus, 0, true},   {'m', kKeypadMinus, 0, true},  {'j', kKeypadStar, 0, true},
    {'o', kKeypadSlash, 0, true},
};
// clang-format on

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
constexpr PcKey kConsoleF[5] = {kF1, kF2, kF3, kF4, kF5};

// Larger than any key number or modifier parameter a terminal sends.
constexpr int kMaxParameter = 9999;

// xterm's modifier parameter is 1 + (Shift 1, Alt 2, Ctrl 4): the same bits as mods:: but Alt
// and Ctrl swapped.
std::uint8_t modifiers_from_param(int p) {
  if (p < 2) return 0;
  int bits = p - 1;
  std::uint8_t m = 0;
  if (bits & 1) m |= mods::kShift;
  if (bits & 2) m |= mods::kAlt;
  if (bits & 4) m |= mods::kCtrl;
  return m;
}

// What one byte below 80h means on its own.
std::optional<KeyEvent> single_byte(unsigned char b) {
  switch (b) {
    case 0x00:
      return KeyEvent{key_of('2'), mods::kCtrl};  // Ctrl+@ is Ctrl+2
    case 0x08:                                    // some terminals' Backspace
    case 0x7F:
      return KeyEvent{kBackspace};
    case 0x09:
      return KeyEvent{kTab};
    case 0x0D:
      return KeyEvent{kEnter};
    case 0x1B:
      return KeyEvent{kEsc};
    case 0x1C:
      return KeyEvent{key_of('\\'), mods::kCtrl};  // Ctrl+Backslash
    case 0x1D:
      return KeyEvent{key_of(']'), mods::kCtrl};  // Ctrl+]
    case 0x1E:
      return KeyEvent{key_of('6'), mods::kCtrl};  // Ctrl+^ is Ctrl+6
    case 0x1F:
      return KeyEvent{key_of('-'), mods::kCtrl};  // Ctrl+_ is Ctrl+-
    default:
      break;
  }
  if (b >= 0x01 && b <= 0x1A) return KeyEvent{key_of(static_cast<char>('a' + b - 1)), mods::kCtrl};
  if (b >= 0x20 && b < 0x7F) return key_for_char(static_cast<char>(b));
  return std::nullopt;
}

enum class Parse { kKey, kIgnored, kIncomplete };

struct Sequence {
  Parse result;
  std::size_t length;
  KeyEvent event;
};

// An escape sequence starting at s[0] == ESC.
Sequence parse_escape(std::string_view s);
constexpr std::size_t kMaxSequence = 64;

// 8-bit meta: the high bit is Alt on the key of the low seven bits.
Sequence meta_byte(unsigned char b) {
  auto e = single_byte(b & 0x7F);
  if (!e) return {Parse::kIgnored, 1, {}};
  e->modifiers |= mods::kAlt;
  e->text = 0;
  return {Parse::kKey, 1, *e};
}

// The bytes of the UTF-8 character a lead byte begins, or 0 for a byte that begins none.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A character outside ASCII at the start of s, whose lead byte is s[0]; nothing when the bytes are
// no UTF-8 character.
std::optional<Sequence> utf8_character(std::string_view s) {
  const std::size_t n = utf8_length(static_cast<unsigned char>(s[0]));
  if (n == 0) return std::nullopt;
  for (std::size_t k = 1; k < n; ++k) {
    if (k == s.size()) return Sequence{Parse::kIncomplete, s.size(), {}};
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return std::nullopt;
  }
  auto c = decode_utf8(s.substr(0, n), 0);
  if (!c) return std::nullopt;  // an overlong form or a surrogate
  KeyEvent e;
  if (auto code = utf8_to_cp437(s.substr(0, n)))
    e.alt_code = static_cast<std::uint8_t>((*code)[0]);
  else
    e.foreign = c->code_point;
  return Sequence{Parse::kKey, n, e};
}

// One key at the start of s (s not empty).
Sequence parse_one(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B) return parse_escape(s);
  if (b >= 0x80) {
    if (auto c = utf8_character(s)) return *c;
    return meta_byte(b);
  }
  auto e = single_byte(b);
  if (!e) return {Parse::kIgnored, 1, {}};
  return {Parse::kKey, 1, *e};
}

// A CSI (ESC [) or SS3 (ESC O) sequence at s[0]. One that runs on past kMaxSequence bytes without
// its final byte is noise, thrown away without waiting for its end, so nothing pending grows
// without bound.
Sequence parse_control_sequence(std::string_view s) {
  const char intro = s[1];
  {
    std::size_t i = 2;
    if (intro == '[' && i < s.size() && s[i] == '[') {
      if (i + 1 >= s.size()) return {Parse::kIncomplete, s.size(), {}};
      const char f = s[i + 1];
      if (f >= 'A' && f <= 'E') return {Parse::kKey, i + 2, KeyEvent{kConsoleF[f - 'A']}};
      return {Parse::kIgnored, i + 2, {}};
    }
    int params[2] = {0, 0};
    int count = 0;
    bool any_digit = false;
    bool foreign = false;
    for (; i < s.size(); ++i) {
      if (i >= kMaxSequence) {
        // Too long for any key: the rest of its parameters and its final byte go with it, as far as
        // they have come.
        while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
        if (i < s.size() && s[i] >= 0x40 && s[i] <= 0x7E) ++i;
        return {Parse::kIgnored, i, {}};
      }
      const char c = s[i];
      if (c >= '0' && c <= '9') {
        if (count < 2) {
          params[count] = params[count] * 10 + (c - '0');
          // No key has a number this long: the sequence is noise, and the sum must not overflow.
          if (params[count] > kMaxParameter) {
            params[count] = kMaxParameter;
            foreign = true;
          }
        }
        any_digit = true;
      } else if (c == ';') {
        ++count;
      } else if (c >= 0x40 && c <= 0x7E) {
        break;
      } else if (c >= 0x20 && c <= 0x3F) {
        foreign = true;  // private or intermediate bytes: a report, not a key
      } else {
        return {Parse::kIgnored, i, {}};  // broken off: what follows is typed anew
      }
    }
    if (i >= s.size()) return {Parse::kIncomplete, s.size(), {}};
    const char final = s[i];
    const std::size_t length = i + 1;
    if (foreign) return {Parse::kIgnored, length, {}};
    if (final == '~' && intro == '[') {
      for (const auto& t : kTildeKeys) {
        if (t.n == params[0]) {
          return {Parse::kKey, length,
                  KeyEvent{t.key, static_cast<std::uint8_t>(t.modifiers | modifiers_from_param(params[1]))}};
        }
      }
      return {Parse::kIgnored, length, {}};
    }
    // CSI 1;5A carries the modifier second; old SS3 forms (ESC O 5 A) carry it alone.
    const int modifier = count >= 1 ? params[1] : (intro == 'O' && any_digit ? params[0] : 0);
    for (const auto& f : kFinalKeys) {
      if (f.final == final && (!f.ss3_only || intro == 'O')) {
        return {Parse::kKey, length,
                KeyEvent{f.key, static_cast<std::uint8_t>(f.modifiers | modifiers_from_param(modifier))}};
      }
    }
    return {Parse::kIgnored, length, {}};
  }
}

Sequence with_alt(Sequence inner) {
  if (inner.result == Parse::kIncomplete) return {Parse::kIncomplete, 1 + inner.length, {}};
  if (inner.result == Parse::kIgnored) return {Parse::kIgnored, 1 + inner.length, {}};
  inner.event.modifiers |= mods::kAlt;
  inner.event.text = 0;
  return {Parse::kKey, 1 + inner.length, inner.event};
}

// ESC before a key is Alt on that key; before a control code it is Ctrl+Alt+letter; before a
// control sequence (ESC ESC [ A) it is Alt on that sequence's key. Any other ESC before an ESC is
// an Esc key of its own, so a run of Escs (a stuck key, a paste) is decoded one by one, each in a
// fixed number of steps, and never nests.
Sequence parse_escape(std::string_view s) {
  if (s.size() < 2) return {Parse::kIncomplete, 1, {}};
  const char intro = s[1];
  if (intro == '[' || intro == 'O') return parse_control_sequence(s);
  if (intro == 0x1B) {
    if (s.size() < 3) return {Parse::kIncomplete, s.size(), {}};
    if (s[2] == '[' || s[2] == 'O') return with_alt(parse_control_sequence(s.substr(1)));
    return {Parse::kKey, 1, KeyEvent{kEsc}};
  }
  return with_alt(parse_one(s.substr(1)));
}

}  // namespace

KeyEvent key_for_char(char c) {
  auto k = pc::keystroke_for(c);
  if (!k) return KeyEvent{};
  return KeyEvent{{k->scan}, k->modifiers, c};
}

DecodedKeys decode_keys(std::string_view bytes, bool final) {
  DecodedKeys out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    Sequence seq = parse_one(bytes.substr(pos));
    if (seq.result == Parse::kIncomplete) {
      if (!final) break;
      // Nothing more came: the Esc was pressed on its own, or the byte was 8-bit meta after all,
      // and what followed it stands alone.
      const auto b = static_cast<unsigned char>(bytes[pos]);
      if (b == 0x1B) {
        out.events.push_back(KeyEvent{kEsc});
      } else if (Sequence meta = meta_byte(b); meta.result == Parse::kKey) {
        out.events.push_back(meta.event);
      }
      pos += 1;
      continue;
    }
    if (seq.result == Parse::kKey) out.events.push_back(seq.event);
    pos += seq.length;
  }
  out.consumed = pos;
  return out;
}

std::vector<std::uint8_t> scan_codes(const KeyEvent& e, bool enhanced_keyboard) {
  if (e.alt_code) return pc::alt_keypad_codes(e.alt_code);
  if (e.key.scan == 0) return {};
  if (!enhanced_keyboard && (e.key == kF11 || e.key == kF12)) return {};
  struct Held {
    std::uint8_t bit;
    PcKey key;
  };
  constexpr Held kModifierKeys[] = {
      {mods::kCtrl, kLeftCtrl}, {mods::kAlt, kLeftAlt}, {mods::kShift, kLeftShift}};
  std::vector<std::uint8_t> out;
  auto send = [&](PcKey k, bool release) {
    if (k.extended && enhanced_keyboard) out.push_back(pc::scan::kExtended);
    out.push_back(static_cast<std::uint8_t>(k.scan | (release ? pc::scan::kBreak : 0x00)));
  };
  for (const auto& m : kModifierKeys) {
    if (e.modifiers & m.bit) send(m.key, false);
  }
  send(e.key, false);
  send(e.key, true);
  for (int i = 2; i >= 0; --i) {
    if (e.modifiers & kModifierKeys[i].bit) send(kModifierKeys[i].key, true);
  }
  return out;
}

}  // namespace zib::app
