// Code page 437, the PC's character set, to and from UTF-8: for printing the text screen and for
// the screen and file texts that scripts expect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zib::app {

// Each byte as its glyph on the PC's screen; NUL shows as a space.
std::string cp437_to_utf8(std::string_view bytes);
// The bytes of a UTF-8 text in code page 437; nothing when a character has no place in it.
std::optional<std::string> utf8_to_cp437(std::string_view text);

}  // namespace zib::app
