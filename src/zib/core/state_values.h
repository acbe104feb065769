// The coded bytes of the resident block as named values, and the starting values of the window's
// variables, for the routines that set and reload them. The other starting values of the block
// stand beside this file, each in the namespace of the routines that own it (line_timing.h,
// mf_reference.h, dial_timing.h, dialtone_weights.h, book_layout.h, dial_key_scancodes.h): the
// block is built from them, so they are ZIB's floor with it (tests/layers holds the order).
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

// dial_state: the pulse dialer's phases (dialer/pulse_dialer.h); all but idle are a dial in progress.
enum class DialState : std::uint8_t {
  idle = 0,
  tone_wait = 1,  // listening for 20 tone ticks in a row
  prepare = 2,    // the line let go, the next attempt prepared
  watch = 3,      // call-progress watch after the last digit
  pulsing = 4,    // one half pulse per tick
  seize = 5,      // the line looped by RTS for the dial-tone wait
};

// focus_pane: the pane that has the keyboard, in the order Tab moves through them.
enum class FocusPane : std::uint8_t { log = 0, dial = 1, book = 2, options = 3 };
inline constexpr std::size_t kPaneCount = 4;

// screen_file_op: the DOS function the screen save applies to tempor.tmp.
enum class ScreenFileOp : std::uint8_t { none = 0, read = dos_fn::kRead, write = dos_fn::kWrite };

// The 80x25 text page at video_segment. A screen position is a byte offset into it: 160 x row +
// 2 x column for a cell's character, one more for its attribute; a bar position is the offset of an
// attribute byte.
namespace screen {
inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr std::uint16_t kRowBytes = 2 * kColumns;
inline constexpr std::uint16_t kPageBytes = kRowBytes * kRows;  // the 4000-byte image of tempor.tmp
inline constexpr std::uint16_t kCells = kColumns * kRows;

constexpr std::uint16_t char_at(int row, int col) {
  return static_cast<std::uint16_t>(kRowBytes * row + 2 * col);
}
constexpr std::uint16_t bar_at(int row, int col) {
  return static_cast<std::uint16_t>(char_at(row, col) + 1);
}
constexpr int row_of(std::uint16_t offset) {
  return offset / kRowBytes;
}
static_assert(kPageBytes == 4000);
}  // namespace screen

// Where each pane's bar runs and how wide it is, as the focus sets it.
struct PaneBar {
  std::uint16_t first, last, cursor;
  std::uint8_t width;
};
inline constexpr std::uint16_t kNewestLogBar = screen::bar_at(17, 1);  // log_last_bar until the log is read
inline constexpr std::array<PaneBar, kPaneCount> kPaneBars{{
    {screen::bar_at(8, 1), kNewestLogBar, screen::bar_at(8, 1), 78},  // log: last is log_last_bar
    {screen::bar_at(21, 9), screen::bar_at(21, 9), screen::bar_at(21, 9),
     21},                                                                      // dial: the field and one cell
    {screen::bar_at(1, 9), screen::bar_at(6, 9), screen::bar_at(3, 9), 50},    // phone book
    {screen::bar_at(1, 73), screen::bar_at(6, 73), screen::bar_at(1, 73), 5},  // options
}};
constexpr const PaneBar& pane_bar(FocusPane p) {
  return kPaneBars[static_cast<std::size_t>(p)];
}
// The first opening of the window puts the keyboard on the options pane.
inline constexpr FocusPane kFirstFocus = FocusPane::options;
static_assert(pane_bar(FocusPane::options).first == 0x0133 && pane_bar(FocusPane::options).last == 0x0453);
static_assert(pane_bar(FocusPane::log).first == 0x0503 && kNewestLogBar == 0x0AA3);
static_assert(pane_bar(FocusPane::book).first == 0x00B3 && pane_bar(FocusPane::book).last == 0x03D3 &&
              pane_bar(FocusPane::book).cursor == 0x01F3 && pane_bar(FocusPane::dial).first == 0x0D33);

}  // namespace zib::core
