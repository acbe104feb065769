// The colour setup, `ZIB S`: the five colours of the pop-up window chosen on a screen of their own
// and saved in config.zib of the current directory.
//
// It runs in the installer's place, as the foreground program, with interrupts enabled, and is part
// of what DOS gets back when the program ends: nothing of it is resident. The screen is a copy of
// the window's frame and labels in the colours being edited, with a panel on top in which one colour
// at a time is changed by its foreground or background nibble. Keys come from the BIOS (INT 16h),
// the file through DOS handle calls, the screen goes straight into video memory at video_segment.
//
// The key handling is a pure step over a constexpr key table (setup_key); colour_setup is the thin
// shell around it that opens the file, draws, waits for keys and saves.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::setup {

// The setup's own variables; both start at 0 (the Text colour, foreground) on every start.
struct ColourSetup {
  std::uint8_t setup_item = 0;        // the colour being edited: Settings bytes 0 to 4
  std::uint8_t setup_background = 0;  // 00h: Left and Right change the foreground nibble, FFh: the background
};

inline constexpr std::uint8_t kForeground = 0x00;
inline constexpr std::uint8_t kBackground = 0xFF;
inline constexpr std::uint8_t kItems = 5;

enum class SetupStep { ignored, redraw, leave };

// One key, as the whole 16-bit code of INT 16h AH=00h (Esc by its character alone): what it changes
// in the setup and in the colours, and what follows.
SetupStep setup_key(ColourSetup& setup, core::Settings& colours, std::uint16_t key_code);

// The whole screen, as each accepted key redraws it, into the 80x25 text page at video_segment.
void draw_setup(pc::Cpu& cpu, const core::ResidentState& state, const ColourSetup& setup);

// The setup from start to end. `work` is memory of the program's own, behind the resident part,
// where the setup puts the file name it hands DOS. Every way out sets video mode 3, which brings
// the cursor and blinking back.
void colour_setup(pc::Cpu& cpu, core::ResidentState& state, pc::FarPtr work);

}  // namespace zib::setup
