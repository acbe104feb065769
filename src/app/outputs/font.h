// A PC console font: the 256 glyphs of code page 437, 8 dots wide, read from a Linux console font
// file (PSF version 1 or 2, plain or gzip-compressed).
//
// When the file carries a Unicode table, each character code takes the glyph that the table gives
// for the code point the PC's character ROM shows for it, so a font in another glyph order still
// draws the PC's characters; a code the table does not cover, and every code of a font without a
// table, takes the glyph at its own position.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace zib::app {

// The IBM VGA glyphs in code page 437 order, from the console-data package.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

class ConsoleFont {
 public:
  static constexpr int kWidth = 8;
  // Throws std::runtime_error for a file that cannot be read, is not PSF, or is not 8 dots wide.
  static ConsoleFont load(const std::filesystem::path& path);

  int height() const { return height_; }
  // Row y of the glyph for character code c, bit 7 the leftmost dot.
  std::uint8_t row(std::uint8_t c, int y) const { return rows_[static_cast<std::size_t>(c) * height_ + y]; }

 private:
  int height_ = 0;
  std::vector<std::uint8_t> rows_;  // 256 glyphs of height_ rows
};

}  // namespace zib::app
