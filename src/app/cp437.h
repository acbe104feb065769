// Code page 437, the PC's character ROM, as Unicode: what each of the 256 character codes looks like
// on the screen. Codes 00h-1Fh and 7Fh are the ROM's glyphs (smileys, card suits, arrows, the house),
// never control codes, because text video memory has no control codes: every byte is a glyph. Used
// to draw the text screen and for the screen and file texts that scripts expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zib::app {

// The code point of the glyph the character ROM draws for a character code; NUL shows as a space.
char32_t cp437_to_unicode(std::uint8_t c);

// The same glyph as UTF-8 (one to three bytes).
std::string_view cp437_utf8(std::uint8_t c);

// Each byte as its glyph on the PC's screen.
std::string cp437_to_utf8(std::string_view bytes);
// A code point (up to U+10FFFF) as UTF-8.
std::string encode_utf8(char32_t code_point);
// One character of a UTF-8 text: its code point and how many bytes it took.
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};
// The character that starts at byte `at` (below text.size()), decoded strictly: nothing for a
// stray continuation byte, a sequence cut short, an overlong form, a surrogate or a code point
// past U+10FFFF.
std::optional<Utf8Char> decode_utf8(std::string_view text, std::size_t at);
// The offset of the first byte that does not start a character decode_utf8 accepts; nothing
// when the whole text is UTF-8.
std::optional<std::size_t> utf8_fault(std::string_view text);

// A word for a message, in double quotes: cut to its first 32 characters (with "..." after it),
// control bytes and bytes that are not UTF-8 as \xHH, so a stray or huge word never floods the
// terminal or reaches it as control codes. The scripts' and the host tools' messages use it.
std::string shown_word(std::string_view word);

// The bytes of a UTF-8 text in code page 437; nothing when a character has no place in it.
std::optional<std::string> utf8_to_cp437(std::string_view text);

}  // namespace zib::app
