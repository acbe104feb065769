// PopupWindow's activation: the hotkey that asks for the window, and the opening and closing around
// the window's key loop (layout.h).
//
// keyboard_hook is the INT 09h handler. It runs on every keyboard interrupt, key releases included,
// after the BIOS handler it replaced has taken the key; it only raises window_state, never opens the
// window itself, and it changes window_state only from 0, so it never disturbs a window that is
// requested or open. It may interrupt the open window (which runs with interrupts enabled).
//
// run_window is the window: the tick and idle dispatch (program/dispatch.h) calls it once it has moved
// window_state from 1 to 2, sent the end-of-interrupt and enabled interrupts. It runs inside that
// timer or DOS idle interrupt until the user closes the window, and calls DOS in the context of the
// interrupted program, so every file it opens takes a slot of that program's handle table and is
// closed before it returns.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::window {

// Ctrl+Alt+K: the K key's scan code at the head of the BIOS keyboard buffer, with Ctrl and Alt down.
inline constexpr std::uint8_t kHotkeyScan = 0x25;

void keyboard_hook(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& r);

// Whether the window may open now (one task at a time, program/dispatch.h): it is requested, the
// call-record task is not running, and no hardware interrupt is in service but `own_irqs`.
bool window_may_open(pc::Cpu& cpu, const core::ResidentState& state, std::uint8_t own_irqs);

// Opens the window (video state and screen saved, 80x25 colour text with blinking off, cursor
// hidden, settings reloaded), runs its key loop and closes it; its last act is window_state := 0.
void run_window(pc::Cpu& cpu, core::ResidentState& state);

// Puts back what run_window found: closes the panes' files, restores the screen from tempor.tmp
// and deletes it, stores the settings in config.zib, restores the video mode and the cursor.
void close_window(pc::Cpu& cpu, core::ResidentState& state);

// How transfer_screen reaches tempor.tmp: made afresh (or cut to nothing) for the save, opened for
// reading and writing for the restore.
enum class ScreenFile : std::uint8_t { create, open };

// Moves the screen image between tempor.tmp and video_segment:0000 in the direction screen_file_op
// names (40h write, 3Fh read), at most `bytes` bytes, in one call. Gives the count moved, 0 when the
// file could not be reached.
std::uint16_t transfer_screen(pc::Cpu& cpu, core::ResidentState& state, ScreenFile file, std::uint16_t bytes);

}  // namespace zib::window
