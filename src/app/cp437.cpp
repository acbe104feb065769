#include "app/cp437.h"

#include <array>
#include <cstdio>
#include <string>

namespace zib::app {

namespace {

// 00h shows as a blank cell, as it does on the adapter; FFh is the ROM's second blank.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 08
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 18
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 98
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // C8
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // E8
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',  // F8
};
// clang-format on

const std::array<std::string, 256>& utf8_table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) t[i] = encode_utf8(kGlyphs[i]);
    return t;
  }();
  return table;
}

}  // namespace

std::string encode_utf8(char32_t cp) {
  std::string s;
  auto tail = [&](int shift) { s.push_back(static_cast<char>(0x80 | ((cp >> shift) & 0x3F))); };
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    tail(0);
  } else if (cp < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    tail(6);
    tail(0);
  } else {
    s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    tail(12);
    tail(6);
    tail(0);
  }
  return s;
}

char32_t cp437_to_unicode(std::uint8_t c) {
  return kGlyphs[c];
}

std::string_view cp437_utf8(std::uint8_t c) {
  return utf8_table()[c];
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  for (char b : bytes) out += cp437_utf8(static_cast<std::uint8_t>(b));
  return out;
}

std::optional<Utf8Char> decode_utf8(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
  std::uint8_t b = byte(0);
  if (b < 0x80) return Utf8Char{b, 1};
  // The lead byte gives the length and the smallest code point that needs it: anything below is
  // an overlong form (C0h AFh for "/"), which would let one character pass for another.
  std::size_t len;
  char32_t c, least;
  if ((b & 0xE0) == 0xC0) {
    len = 2, c = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, c = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, c = b & 0x07, least = 0x10000;
  } else {
    return std::nullopt;  // a continuation byte with no lead, or F8h-FFh
  }
  if (text.size() - at < len) return std::nullopt;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(k) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return Utf8Char{c, len};
}

std::optional<std::size_t> utf8_fault(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = decode_utf8(text, i);
    if (!c) return i;
    i += c->length;
  }
  return std::nullopt;
}

std::optional<std::string> utf8_to_cp437(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto d = decode_utf8(text, i);
    if (!d) return std::nullopt;
    char32_t c = d->code_point;
    i += d->length;
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    bool found = false;
    for (int v = 1; v < 256 && !found; ++v) {
      if (v >= 0x20 && v < 0x7F) continue;
      if (kGlyphs[v] == c) {
        out.push_back(static_cast<char>(v));
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  return out;
}

std::string shown_word(std::string_view word) {
  constexpr std::size_t kShown = 32;  // characters
  std::string out = "\"";
  std::size_t shown = 0, i = 0;
  for (; i < word.size() && shown < kShown; ++shown) {
    auto c = decode_utf8(word, i);
    auto b = static_cast<unsigned char>(word[i]);
    if (!c || c->code_point < 0x20 || c->code_point == 0x7F ||
        (c->code_point >= 0x80 && c->code_point < 0xA0)) {
      // One byte at a time: a control character of more bytes shows each of them.
      std::size_t n = c ? c->length : 1;
      for (std::size_t k = 0; k < n; ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(word[i + k]));
        out += hex;
      }
      i += n;
    } else {
      if (b == '"' || b == '\\') out += '\\';
      out.append(word.substr(i, c->length));
      i += c->length;
    }
  }
  if (i < word.size()) out += "...";
  return out + "\"";
}

}  // namespace zib::app
