// The modem-control register values the tests write and look for, by what they do on the line,
// made from the UART's bit names. ZIB's own names for them (zib/line/adapter.h) are what the line
// tests check, so these are not taken from there.
#pragma once

#include <cstdint>

#include "pc/uart.h"

namespace zib::test_support::mcr_value {

using pc::mcr::kDtr, pc::mcr::kRts, pc::mcr::kOut2;

inline constexpr std::uint8_t kAllOff = 0;                      // line open, no serial interrupt
inline constexpr std::uint8_t kHeldMuted = kDtr;                // held, events cut off
inline constexpr std::uint8_t kListen = kRts;                   // looped by RTS: CTS carries the line
inline constexpr std::uint8_t kSeize = kDtr | kRts;             // seized and listening
inline constexpr std::uint8_t kIdle = kOut2;                    // line open, events on; a dial break
inline constexpr std::uint8_t kHeld = kOut2 | kDtr;             // held, events on; the tone's low half
inline constexpr std::uint8_t kListenEvents = kOut2 | kRts;     // the tone's high half, not held
inline constexpr std::uint8_t kToneHigh = kOut2 | kDtr | kRts;  // the tone's high half, held

}  // namespace zib::test_support::mcr_value
