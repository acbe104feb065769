// The phone-book pane, top left (rows 1 to 6, columns 1 to 59): one record of notebook.dbf, shown
// while the window holds the book open (notebook_handle nonzero).
//
// The pane's record display, its keys and its search are not built yet: the book is not held open,
// so TAB passes over the pane. What the pane does already is tell the user whether there is a book
// to show, and keep record_pos on the record of the latest caller.
#pragma once

#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/window/layout.h"

namespace zib::window::book_pane {

// Pane setup while the window is drawn, after the option labels and "Number:": "File not found" at
// row 4, column 27 in the Menu colour when the book cannot be opened.
void set_up(pc::Cpu& cpu, core::ResidentState& s);

// A caller's record found by the call-record task while the window is open waits in
// caller_record_pos (the task never moves record_pos under a window operation); it becomes the
// record shown here. Run at every record redraw and once more as the window closes.
void take_caller_record(core::ResidentState& s);

// The book's part of redraw_book.
void redraw(pc::Cpu& cpu, core::ResidentState& s);

std::span<const KeyEntry> book_keys();

}  // namespace zib::window::book_pane
