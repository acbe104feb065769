/*
 * Turns a text screen into an RGB picture in two steps. A snapshot copies the cells, palette, mode
 * bits and cursor out of the adapter, and drawing then works from that copy and a font alone,
 * without touching the adapter again. Each cell takes its two colours from the palette, or from
 * its monochrome look when the snapshot says so, and its rows of dots are painted in them.
 */
#include "app/outputs/screen_picture.h"

#include "app/mono_look.h"

namespace zib::app {

namespace {

constexpr int kCellWidth = 9;
constexpr std::uint8_t kLineGraphicsFirst = 0xC0, kLineGraphicsLast = 0xDF;
constexpr std::uint8_t kCursorLineMask = 0x1F;

struct PhosphorColours {
  Rgb normal, bright;
};
// Normal and bright of each phosphor: white P4, green P39, amber P134.
constexpr PhosphorColours kPhosphors[] = {
    {{0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}},
    {{0x20, 0xB0, 0x20}, {0x66, 0xFF, 0x66}},
    {{0xC0, 0x80, 0x00}, {0xFF, 0xB8, 0x30}},
};

// A cell's two colours and whether it is underlined on a monochrome monitor.
struct MonoCell {
  Rgb fg, bg;
  bool underline;
};
// The order of the tests matters: invisible wins over reverse, and a reverse cell comes back
// without an underline.
MonoCell mono_cell(std::uint8_t attr, bool blink, Phosphor phosphor) {
  // The enum value is the index, so the table must keep the order of Phosphor.
  const PhosphorColours& p = kPhosphors[static_cast<int>(phosphor)];
  const MonoLook look = mono_look(attr, blink);
  const Rgb black{0, 0, 0};
  if (look.invisible) return {black, black, false};
  if (look.reverse) return {black, look.bright_back ? p.bright : p.normal, false};
  return {look.bright ? p.bright : p.normal, black, look.underline};
}

}  // namespace

std::optional<Phosphor> phosphor_named(std::string_view name) {
  if (name == "grey" || name == "gray") return Phosphor::kGrey;
  if (name == "green") return Phosphor::kGreen;
  if (name == "amber") return Phosphor::kAmber;
  return std::nullopt;
}

ScreenSnapshot snapshot(const pc::Video& video) {
  ScreenSnapshot s;
  s.rows = video.rows();
  s.columns = video.columns();
  s.cells.reserve(static_cast<std::size_t>(s.rows) * s.columns);
  for (int r = 0; r < s.rows; ++r)
    for (int c = 0; c < s.columns; ++c) s.cells.push_back(video.cell(r, c));
  const std::uint8_t mode = video.attribute(pc::attr_reg::kModeControl);
  s.blink = mode & pc::attr_reg::kBlink;
  s.line_graphics = mode & pc::attr_reg::kLineGraphics;
  s.shown = video.text_mode() && video.display_enabled();
  s.monochrome = !video.colour_io();
  for (std::uint8_t i = 0; i < 16; ++i) s.palette[i] = video.attribute(i);
  s.cursor_visible = video.cursor_visible();
  s.cursor_row = video.cursor_row();
  s.cursor_col = video.cursor_col();
  // On a VGA only the low five bits of these two registers are scan lines; the bits above them
  // switch or delay the cursor.
  s.cursor_start = video.crtc_register(pc::crtc::kCursorStart) & kCursorLineMask;
  s.cursor_end = video.crtc_register(pc::crtc::kCursorEnd) & kCursorLineMask;
  return s;
}

Rgb dac_colour(std::uint8_t p) {
  // Each gun has a primary bit (two thirds of full) and a secondary bit (one third).
  auto gun = [p](int primary, int secondary) {
    // For 14h, bits 2 and 4 are set: red gets AAh, green 55h and blue 0, which is brown. Both bits
    // of a gun add up to FFh, so the sum fits a byte.
    return static_cast<std::uint8_t>(((p >> primary) & 1) * 0xAA + ((p >> secondary) & 1) * 0x55);
  };
  return {gun(2, 5), gun(1, 4), gun(0, 3)};
}

RgbImage draw_screen(const ScreenSnapshot& s, const ConsoleFont& font, Phosphor phosphor) {
  const int h = font.height();
  RgbImage image(s.columns * kCellWidth, s.rows * h);
  if (!s.shown) return image;
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.columns; ++c) {
      const pc::Cell cell = s.cells[static_cast<std::size_t>(r) * s.columns + c];
      Rgb fg = dac_colour(s.palette[cell.attr & 0x0F]);
      // Attribute 9Fh takes its background from palette entry 1 while bit 7 means blink, and from
      // entry 9 otherwise.
      Rgb bg = dac_colour(s.palette[s.blink ? (cell.attr >> 4) & 0x07 : cell.attr >> 4]);
      bool underline = false;
      if (s.monochrome) {
        const MonoCell mono = mono_cell(cell.attr, s.blink, phosphor);
        fg = mono.fg;
        bg = mono.bg;
        underline = mono.underline;
      }
      const bool repeat_eighth =
          s.line_graphics && cell.ch >= kLineGraphicsFirst && cell.ch <= kLineGraphicsLast;
      const bool cursor_here = s.cursor_visible && r == s.cursor_row && c == s.cursor_col;
      for (int y = 0; y < h; ++y) {
        // Nine dots with the leftmost in bit 8, so bit 0 is the ninth column: a font row of FFh
        // becomes 1FEh, and 1FFh once the eighth dot is repeated.
        std::uint16_t dots = static_cast<std::uint16_t>(font.row(cell.ch, y) << 1);
        if (repeat_eighth && (dots & 0x02)) dots |= 0x01;
        if (underline && y == h - 1) dots = 0x1FF;
        // Set last, so the cursor covers glyph and underline alike. A start line greater than the
        // end line matches no row and draws no cursor.
        if (cursor_here && y >= s.cursor_start && y <= s.cursor_end) dots = 0x1FF;
        for (int x = 0; x < kCellWidth; ++x)
          image.set(c * kCellWidth + x, r * h + y, (dots >> (kCellWidth - 1 - x)) & 1 ? fg : bg);
      }
    }
  }
  return image;
}

}  // namespace zib::app
