// The window's screen: the key codes and the key tables' form, the redraw levels the handlers end
// in, the wait for a key, and the primitives everything of the window and the colour setup draws
// with, straight into the 80x25 text page at video_segment (no video BIOS output service).
//
// The lowest of the window's layers (screen, fields, panes, frame and key loop, activation; see
// tests/layers). Everything here runs inside the timer or DOS idle interrupt that opened the window,
// with interrupts enabled (activation.h), or in the colour setup, as the foreground program.
// Screen positions and the panes' bar geometry are the resident block's (core/state_values.h).
#pragma once

#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::window {

namespace screen = core::screen;
using core::FocusPane;

// Key codes as INT 16h AH=00h returns them: scan code high, character low, compared as a whole
// (tests/zib/window_keys_test.cpp holds them against the PC's keyboard and BIOS).
namespace key {
inline constexpr std::uint16_t kUp = 0x4800;
inline constexpr std::uint16_t kDown = 0x5000;
inline constexpr std::uint16_t kRight = 0x4D00;
inline constexpr std::uint16_t kLeft = 0x4B00;
inline constexpr std::uint16_t kEnd = 0x4F00;
inline constexpr std::uint16_t kHome = 0x4700;
inline constexpr std::uint16_t kPgDn = 0x5100;
inline constexpr std::uint16_t kPgUp = 0x4900;
inline constexpr std::uint16_t kTab = 0x0F09;
inline constexpr std::uint16_t kEnter = 0x1C0D;
inline constexpr std::uint16_t kIns = 0x5200;
inline constexpr std::uint16_t kF3 = 0x3D00;
inline constexpr std::uint16_t kF4 = 0x3E00;
inline constexpr std::uint16_t kF7 = 0x4100;
inline constexpr std::uint16_t kShiftF7 = 0x5A00;
inline constexpr std::uint16_t kF10 = 0x4400;
inline constexpr std::uint16_t kEsc = 0x011B;
inline constexpr std::uint8_t kEscCharacter = 0x1B;  // any key with this character closes the window
inline constexpr std::uint8_t kEnterChar = 0x0D;
inline constexpr std::uint8_t kBackspaceChar = 0x08;
}  // namespace key

// Where a key handler ends: the redraw levels, each drawing its own part and then everything of the
// levels after it, or the closing of the window.
enum class Redraw : std::uint8_t {
  book,     // the phone-book record, then as log
  log,      // the ten log entries, then as options
  options,  // the option values, then as bar
  bar,      // the help line and the bar; then the next key is read
  close,    // close_window
};

// A key table entry. The handler gets the entry it was reached through, so that one routine can
// serve two keys; the bar geometry it works on is bar_first, bar_last and cursor_pos.
struct KeyEntry;
using KeyHandler = Redraw (*)(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry& entry);
struct KeyEntry {
  std::uint16_t code;
  KeyHandler handler;
};

// The handler of the key table whose code is the whole key code, or null.
const KeyEntry* find_key(std::span<const KeyEntry> table, std::uint16_t code);

// One look of the window's wait for a key: true when a key waits (bios::key_waiting). Otherwise a
// call that is pending is logged (records::start_record_task), between two of the window's own DOS
// calls, so that no call waits for the window to close; with none to log, the CPU halts until the
// next interrupt, as the BIOS's own key wait does, so an open window costs only the interrupts that
// come (a key, a tick, a line event), each of which ends the halt.
bool key_arrived(pc::Cpu& cpu, core::ResidentState& state);
// The next key, read once key_arrived has seen one: the wait of the fields being typed.
std::uint16_t next_key(pc::Cpu& cpu, core::ResidentState& state);

// A monochrome display adapter shows most colour attributes as plain text (the default bar, black
// on cyan, as blanks), so on one (video_segment at B000h) every attribute the window and the colour
// setup write becomes the MDA look nearest to how the colour reads; the colours kept in the
// settings stay as they are. By lightness (each colour's luminance on a colour display):
//   - foreground and background alike: nothing, as on a colour display;
//   - the background lighter than the foreground: reverse;
//   - otherwise normal text, underlined for a blue foreground (the MDA's own reading of blue on
//     black), bright where the foreground has the intensity bit.
std::uint8_t mono_attribute(std::uint8_t colour);
// The byte written for `colour`: itself on a colour adapter, mono_attribute() on a monochrome one.
std::uint8_t shown_attribute(const core::ResidentState& state, std::uint8_t colour);

// The blank the window clears cells with.
inline constexpr std::uint8_t kBlank = 0x20;

// Writes the characters of a "$"-terminated text from the character offset `at`, each with `attr`,
// into at most `cells` consecutive cells (a text reaching the end of a row goes on at the next). The
// "$" is not written; nor is anything beyond the text's own storage or beyond the page.
void put_text(pc::Cpu& cpu, const core::ResidentState& state, std::span<const char> text, std::uint16_t at,
              std::uint8_t attr, std::uint16_t cells);
void put_text(pc::Cpu& cpu, const core::ResidentState& state, std::span<const std::uint8_t> text,
              std::uint16_t at, std::uint8_t attr, std::uint16_t cells);
// `count` cells of one character and attribute from the character offset `at`, within the page.
void fill_cells(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t at, std::uint8_t ch,
                std::uint8_t attr, std::uint16_t count);
// Writes the attribute into the cursor_width cells of the bar at cursor_pos; the characters stay.
void paint_bar(pc::Cpu& cpu, const core::ResidentState& state, std::uint8_t attr);

}  // namespace zib::window
