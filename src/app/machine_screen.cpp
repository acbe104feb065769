/*
 * Copies the adapter's mode, cursor and character cells into a TextScreen. A dark display or a
 * graphics mode returns early, with the cursor hidden and no cells copied.
 */
#include "app/machine_screen.h"

#include <algorithm>

namespace zib::app {

TextScreen capture_screen(const pc::Video& video) {
  TextScreen s;
  s.monochrome = video.text_segment() == pc::kMonoTextSegment;
  s.blink = video.blink_enabled();
  s.cursor_row = video.cursor_row();
  s.cursor_column = video.cursor_col();
  s.cursor_visible = video.cursor_visible();
  if (!video.display_enabled() || !video.text_mode()) {
    s.cursor_visible = false;
    return s;
  }
  // An adapter mode narrower than the TextScreen fills only the leftmost cells of each row.
  const int columns = std::min(video.columns(), TextScreen::kColumns);
  for (int row = 0; row < TextScreen::kRows; ++row) {
    for (int col = 0; col < columns; ++col) {
      const pc::Cell c = video.cell(row, col);
      s.set(row, col, c.ch, c.attr);
    }
  }
  return s;
}

}  // namespace zib::app
