// The coded bytes of the resident block as named values, and the starting values of the window's
// and the dialer's variables, for the routines that set and reload them.
//
// Each enum keeps the byte the block has always held (its underlying type is that byte), so the
// block stays plain data of the same layout; arithmetic on a value (the focus moving to the next
// pane) goes through its number.
#pragma once

#include <array>
#include <cstdint>

#include "zib/core/platform.h"

namespace zib::core {

// window_state: a request comes from the hotkey or the call-record task, the task that opens the
// window sets `open` before anything else, and the window's last act is `closed`.
enum class WindowState : std::uint8_t { closed = 0, requested = 1, open = 2 };

// dial_state: the pulse dialer's phases; every other value is a dial in progress.
enum class DialState : std::uint8_t {
  idle = 0,
  dial_tone_wait = 1,
  release_and_prepare = 2,  // line let go between attempts; the next attempt set up or the dial over
  progress_watch = 3,       // after the last digit: busy tone or the end of the watch
  pulsing = 4,
  seize = 5,
};

// focus_pane: the pane that has the keyboard, in the order Tab moves through them.
enum class FocusPane : std::uint8_t { log = 0, dial = 1, book = 2, options = 3 };
inline constexpr std::size_t kPaneCount = 4;

// screen_file_op: the DOS function the screen save applies to tempor.tmp.
enum class ScreenFileOp : std::uint8_t { none = 0, read = dos_fn::kRead, write = dos_fn::kWrite };

// A bar position: the offset of a cell's attribute byte in the 80x25 text page.
constexpr std::uint16_t bar_position(int row, int column) {
  return static_cast<std::uint16_t>(160 * row + 2 * column + 1);
}

// Where each pane's bar runs and how wide it is, as the focus sets it.
struct PaneBar {
  std::uint16_t first, last, cursor;
  std::uint8_t width;
};
inline constexpr std::uint16_t kNewestLogBar = bar_position(17, 1);  // log_last_bar until the log is read
inline constexpr std::array<PaneBar, kPaneCount> kPaneBars{{
    {bar_position(8, 1), kNewestLogBar, bar_position(8, 1), 78},          // log: last is log_last_bar
    {bar_position(21, 9), bar_position(21, 9), bar_position(21, 9), 21},  // dial: the field and one cell
    {bar_position(1, 9), bar_position(6, 9), bar_position(3, 9), 50},     // phone book
    {bar_position(1, 73), bar_position(6, 73), bar_position(1, 73), 5},   // options
}};
constexpr const PaneBar& pane_bar(FocusPane p) {
  return kPaneBars[static_cast<std::size_t>(p)];
}
// The first opening of the window puts the keyboard on the options pane.
inline constexpr FocusPane kFirstFocus = FocusPane::options;
static_assert(pane_bar(FocusPane::options).first == 0x0133 && pane_bar(FocusPane::options).last == 0x0453);
static_assert(pane_bar(FocusPane::log).first == 0x0503 && kNewestLogBar == 0x0AA3);
static_assert(pane_bar(FocusPane::book).cursor == 0x01F3 && pane_bar(FocusPane::dial).first == 0x0D33);

// The dialer's tick counts: the dial-tone wait of an attempt, and the run of tone ticks that
// confirms a tone (reloaded after every burst and every decision).
inline constexpr std::uint16_t kDialToneWaitTicks = 80;
inline constexpr std::uint8_t kToneRunTicks = 20;
inline constexpr std::int8_t kFirstPulsePhase = 1;  // alternates between 1 and -1

}  // namespace zib::core
