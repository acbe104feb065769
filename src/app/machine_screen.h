// What the simulated display adapter shows: the active text page and the hardware cursor, read
// from video memory and the BIOS data area while the machine stands still.
#pragma once

#include "app/screen.h"
#include "pc/memory.h"

namespace zib::app {

// The colour adapter's page is at B800h, the monochrome adapter's at B000h, as the equipment word
// says; the page start, the cursor of the active page and the cursor shape come from the BIOS data
// area (a shape with bit 5 of the start line set is the BIOS's hidden cursor). `blink` is the
// attribute controller's blink bit, which only the adapter knows.
TextScreen capture_screen(const pc::Memory& mem, bool blink);

}  // namespace zib::app
