/*
 * Turns attribute bytes into SGR sequences and the differences between two pages into terminal
 * output. A row that differs is rewritten whole, with a new sequence from sgr_for() only where the
 * attribute changes along it. Nothing is remembered between calls: the caller keeps the page shown
 * last and passes it in.
 */
#include "app/terminal/screen.h"

#include "app/cp437.h"
#include "app/mono_look.h"

namespace zib::app {

namespace {

// The adapter's colour order (blue, green, cyan, red...) in ANSI's (red, green, yellow, blue...).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_position(std::string& out, int row, int col) {
  // The terminal counts rows and columns from 1, so cell (0, 0) becomes "\x1b[1;1H".
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

bool row_differs(const TextScreen& a, const TextScreen& b, int row) {
  for (int c = 0; c < TextScreen::kColumns; ++c) {
    if (a.cells[row * TextScreen::kColumns + c] != b.cells[row * TextScreen::kColumns + c]) return true;
  }
  return false;
}

}  // namespace

std::string sgr_for(std::uint8_t attribute, bool blink, bool monochrome) {
  const bool high_bit = attribute & 0x80;
  const bool blinking = high_bit && blink;
  std::string s = "\x1b[0";
  if (monochrome) {
    const MonoLook look = mono_look(attribute, blink);
    // Reverse and invisible use fixed colours, so underline and bright count only for the
    // remaining looks.
    if (look.reverse) {
      s += ";30;47";
    } else if (look.invisible) {
      s += ";30;40";
    } else {
      if (look.underline) s += ";4";
      s += look.bright ? ";97" : ";37";
      s += ";40";
    }
  } else {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    // Attribute 0x1E has foreground 14 and background 1, which gives ";93;44"; 0x9E with blink off
    // gives ";93;104".
    s += ";" + std::to_string(fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8]);
    s += ";" + std::to_string((high_bit && !blink ? 100 : 40) + kAnsiColour[bg]);
  }
  if (blinking) s += ";5";
  s += "m";
  return s;
}

std::string render(const TextScreen* previous, const TextScreen& next) {
  // A changed blink or monochrome flag alters how equal cells look, which row_differs() cannot
  // see, so every row is redrawn.
  const bool full =
      previous == nullptr || previous->blink != next.blink || previous->monochrome != next.monochrome;
  std::string out;
  bool drew = false;
  for (int row = 0; row < TextScreen::kRows; ++row) {
    if (!full && !row_differs(*previous, next, row)) continue;
    if (!drew) out += "\x1b[?25l";  // no cursor flying over the screen while rows are drawn
    drew = true;
    append_position(out, row, 0);
    // No attribute byte equals -1, so each drawn row starts with a sequence of its own.
    int current = -1;
    for (int col = 0; col < TextScreen::kColumns; ++col) {
      const int attr = next.attribute(row, col);
      if (attr != current) {
        out += sgr_for(static_cast<std::uint8_t>(attr), next.blink, next.monochrome);
        current = attr;
      }
      out += cp437_utf8(next.character(row, col));
    }
  }
  if (drew) out += "\x1b[0m";
  // With no previous page `full` is true, and the short circuit keeps the null pointer from being
  // read.
  const bool cursor_moved = full || previous->cursor_row != next.cursor_row ||
                            previous->cursor_column != next.cursor_column ||
                            previous->cursor_visible != next.cursor_visible;
  // Drawing hid and moved the terminal's cursor, so it is placed again even when the page's own
  // cursor stayed put.
  if (drew || cursor_moved) out += place_cursor(next);
  return out;
}

std::string place_cursor(const TextScreen& screen) {
  // A cursor the BIOS parked off the page (a common way to hide it) is hidden here too.
  const bool on_page = screen.cursor_row >= 0 && screen.cursor_row < TextScreen::kRows &&
                       screen.cursor_column >= 0 && screen.cursor_column < TextScreen::kColumns;
  if (!screen.cursor_visible || !on_page) return "\x1b[?25l";
  std::string out;
  append_position(out, screen.cursor_row, screen.cursor_column);
  return out + "\x1b[?25h";
}

}  // namespace zib::app
