// The scan codes the dial key filter lets through while a number is typed: Esc, the top-row digits,
// Backspace, W, Enter and the keypad's digit keys (whose character is 0 with NumLock off).
// Keypad minus (4Ah), plus (4Eh) and point (53h) are left out. These are ZIB's own numbers, held
// against the PC's keyboard by tests/zib/window_keys_test.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace zib::window {

inline constexpr std::array<std::uint8_t, 24> kDialKeyScancodes{
    0x01,                                                        // Esc
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,  // 1 to 9, 0
    0x0E,                                                        // Backspace
    0x11,                                                        // W
    0x1C,                                                        // Enter
    0x47, 0x48, 0x49,                                            // keypad 7, 8, 9
    0x4B, 0x4C, 0x4D,                                            // keypad 4, 5, 6
    0x4F, 0x50, 0x51,                                            // keypad 1, 2, 3
    0x52,                                                        // keypad 0
};

static_assert(std::ranges::find(kDialKeyScancodes, 0x4A) == kDialKeyScancodes.end() &&
              std::ranges::find(kDialKeyScancodes, 0x4E) == kDialKeyScancodes.end() &&
              std::ranges::find(kDialKeyScancodes, 0x53) == kDialKeyScancodes.end());

}  // namespace zib::window
