// The PC's 80x25 text page as the terminal shows it, and the ANSI bytes that bring a terminal from
// one such page to the next.
//
// A TextScreen is a copy of what the adapter would put on the monitor: the character and attribute
// of every cell, where the hardware cursor is and whether it shows, and whether attribute bit 7 means
// blinking or a bright background. render() is a pure function from the page the terminal shows now
// (or none) to the page it should show: it redraws only the rows that differ, with plain SGR colours
// (30-37/90-97 on 40-47/100-107), CP437 glyphs as UTF-8, then puts the terminal's cursor where the
// hardware cursor is. That keeps the output testable byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zib::app {

struct TextScreen {
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // Character in the low byte, attribute in the high byte, as a word of text video memory.
  std::array<std::uint16_t, kRows * kColumns> cells{};
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_visible = true;
  bool blink = true;        // attribute bit 7 blinks; off: it brightens the background
  bool monochrome = false;  // MDA attributes: underline, reverse and invisible instead of colours

  std::uint8_t character(int row, int col) const {
    return static_cast<std::uint8_t>(cells[row * kColumns + col]);
  }
  std::uint8_t attribute(int row, int col) const {
    return static_cast<std::uint8_t>(cells[row * kColumns + col] >> 8);
  }
  void set(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    cells[row * kColumns + col] = static_cast<std::uint16_t>(ch | (attr << 8));
  }
  bool operator==(const TextScreen&) const = default;
};

// The SGR sequence that draws cells of this attribute ("\x1b[0;37;40m" style, always complete, so a
// cell never inherits anything from the one before it).
std::string sgr_for(std::uint8_t attribute, bool blink, bool monochrome);

// The bytes that turn a terminal showing `previous` (nullptr: unknown, draw everything) into one
// showing `next`. The page's top-left cell is the terminal's top-left cell.
std::string render(const TextScreen* previous, const TextScreen& next);

// The bytes that put the terminal's cursor where the page's hardware cursor is, or hide it.
std::string place_cursor(const TextScreen& screen);

}  // namespace zib::app
