// Code page 437, the PC's character ROM, as Unicode: what each of the 256 character codes looks like
// on the screen. Codes 00h-1Fh and 7Fh are the ROM's glyphs (smileys, card suits, arrows, the house),
// never control codes, because text video memory has no control codes: every byte is a glyph.
#pragma once

#include <cstdint>
#include <string_view>

namespace zib::app {

// The code point the character ROM draws for a character code.
char32_t cp437_to_unicode(std::uint8_t c);

// The same glyph encoded as UTF-8 (one to three bytes).
std::string_view cp437_utf8(std::uint8_t c);

}  // namespace zib::app
