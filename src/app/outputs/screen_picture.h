// The text screen as the VGA puts it on the monitor: 9x16 character cells, 720x400 dots for 80x25.
//
// Each cell is the font's 8 dots and a ninth column, which is the background except for the
// line-drawing characters C0h-DFh while the attribute controller's line-graphics bit is set: there
// it repeats the eighth dot, so horizontal lines and box corners join up. A cell's colours are its
// attribute's foreground (bits 0-3) and background (bits 4-6, with bit 7 either blink or the
// background's intensity, as the mode control register says), each taken through the attribute
// controller's palette register to one of the DAC's 64 default colours (rgbRGB, the EGA's colours,
// which give the 16 colours of text modes, brown included). A picture is one instant: blinking text
// and the cursor are drawn in their visible half of the blink. A screen switched off (the palette
// address source cleared) or in a graphics mode is drawn black.
//
// With monochrome addressing the monitor is a monochrome one: the attribute's look (normal, bright,
// underlined, reverse, invisible) in the phosphor's colour on black, grey, green or amber.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/outputs/font.h"
#include "app/outputs/image.h"
#include "pc/video.h"

namespace zib::app {

enum class Phosphor : std::uint8_t { kGrey, kGreen, kAmber };
// "grey", "green" or "amber" (as the front ends' options name them); nothing for another word.
std::optional<Phosphor> phosphor_named(std::string_view name);

// What the adapter shows, copied while the machine stands still.
struct ScreenSnapshot {
  int rows = pc::Video::kRows;
  int columns = 80;
  std::vector<pc::Cell> cells;  // rows x columns, row by row
  bool blink = true;            // attribute bit 7 blinks (else: bright backgrounds)
  bool line_graphics = true;
  bool shown = true;        // text mode with the display on
  bool monochrome = false;  // monochrome addressing: a monochrome monitor
  std::array<std::uint8_t, 16> palette{};
  bool cursor_visible = false;
  int cursor_row = 0, cursor_col = 0;
  int cursor_start = 14, cursor_end = 15;  // scan lines of the cell
};

ScreenSnapshot snapshot(const pc::Video& video);

// One of the DAC's default colours for a 6-bit palette value.
Rgb dac_colour(std::uint8_t palette_value);

RgbImage draw_screen(const ScreenSnapshot& screen, const ConsoleFont& font,
                     Phosphor phosphor = Phosphor::kGrey);

}  // namespace zib::app
