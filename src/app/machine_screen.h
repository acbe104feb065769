// What the simulated display adapter puts on the monitor, as a TextScreen: the adapter's view of
// its text page (from its start address), its hardware cursor and its blink bit, taken while the
// machine stands still.
#pragma once

#include "app/terminal/screen.h"
#include "pc/video.h"

namespace zib::app {

// Monochrome addressing (text at B000h) shows MDA attributes. A dark display (the attribute
// controller cut off from the screen while it is reprogrammed) or a graphics mode shows blank.
TextScreen capture_screen(const pc::Video& video);

}  // namespace zib::app
