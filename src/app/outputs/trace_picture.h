// A trace drawn as a picture, the way a logic analyser shows it: one row a signal, its name on the
// left, time running to the right with a scale in seconds below.
//
// A wire is a line high or low, a level that changes several times within one dot column a solid
// bar there. A value of several bits is a band with the value written where it starts, if there is
// room, and a single mid line while it is 0 (idle). Text is drawn with the console font.
#pragma once

#include "app/outputs/font.h"
#include "app/outputs/image.h"
#include "app/outputs/trace.h"

namespace zib::app {

// The stretch [from, to) of the trace, `width` dots wide (the plot; the names come on top).
RgbImage draw_trace(const Trace& trace, pc::Ticks from, pc::Ticks to, const ConsoleFont& font,
                    int width = 1200);

}  // namespace zib::app
