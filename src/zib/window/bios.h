// The one door to the BIOS: the keyboard services (INT 16h) and the video services (INT 10h) that
// the window, its dial pane, its activation and the colour setup use, each call made here alone.
//
// The calls are the BIOS's own, with their registers: a key code is the whole of AX as INT 16h
// gives it (scan code high, character low). A key is read only by the BIOS's read call, which waits
// in the BIOS until one comes; the wait for a key that lets other work go on is the window's
// (screen.h). May be called with interrupts enabled or not; the keyboard hook calls the keyboard
// services inside INT 09h, after the BIOS's own handler has taken the key.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/cpu.h"

namespace zib::window::bios {

// --- INT 16h

// The key at the head of the buffer, which stays there (AH=01h); nothing when none waits.
std::optional<std::uint16_t> key_waiting(pc::Cpu& cpu);
// The next key, taken from the buffer; waits for one (AH=00h).
std::uint16_t read_key(pc::Cpu& cpu);
// The key at the head of the buffer taken away unread, so that no program sees it (AH=00h on a key
// that key_waiting has seen).
void take_key(pc::Cpu& cpu);

// --- INT 10h

struct VideoMode {
  std::uint8_t mode;
  std::uint8_t page;  // the active display page
};
VideoMode video_mode(pc::Cpu& cpu);  // AH=0Fh
// Sets a video mode (AH=00h); with core::video_mode::kKeepMemory added, video memory is left alone.
void set_mode(pc::Cpu& cpu, std::uint8_t mode);

struct Cursor {
  std::uint16_t position;  // row high, column low
  std::uint16_t shape;     // start line high, end line low
};
Cursor read_cursor(pc::Cpu& cpu, std::uint8_t page);                       // AH=03h
void set_cursor(pc::Cpu& cpu, std::uint8_t page, std::uint16_t position);  // AH=02h
void set_cursor_shape(pc::Cpu& cpu, std::uint16_t shape);                  // AH=01h

}  // namespace zib::window::bios
