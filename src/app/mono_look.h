// How a monochrome display adapter shows an attribute byte. It has no colours, only five looks:
// normal, underlined (foreground 1 on black), reverse (black on 7), invisible (black on black) and
// any of them bright with bit 3; every other combination shows as normal. Bit 7 blinks, or, with
// blinking switched off, brightens the background of reverse video.
//
// One table for the two places that show a monochrome screen: the terminal and the pictures.
#pragma once

#include <cstdint>

namespace zib::app {

struct MonoLook {
  bool invisible = false;    // nothing of the character shows
  bool reverse = false;      // black on the phosphor's colour
  bool underline = false;    // a line under the character, in the foreground
  bool bright = false;       // the foreground at full intensity
  bool bright_back = false;  // reverse video's background at full intensity
};

constexpr MonoLook mono_look(std::uint8_t attribute, bool blink) {
  const int fg = attribute & 0x07;
  const int bg = (attribute >> 4) & 0x07;
  MonoLook look;
  look.bright = attribute & 0x08;
  if (fg == 0 && bg == 7) {
    look.reverse = true;
    look.bright_back = !blink && (attribute & 0x80);
  } else if (fg == 0 && bg == 0) {
    look.invisible = true;
  } else {
    look.underline = fg == 1 && bg == 0;
  }
  return look;
}

static_assert(mono_look(0x07, true).bright == false && mono_look(0x0F, true).bright);
static_assert(mono_look(0x70, true).reverse && mono_look(0x00, true).invisible &&
              mono_look(0x88, true).invisible);
static_assert(mono_look(0x01, true).underline && !mono_look(0x11, true).underline);

}  // namespace zib::app
