// The line adapter as ZIB drives it: the values ZIB writes to the modem control register, made of
// the UART's bits (core/platform.h). The adapter loops the line while DTR or RTS is on, puts the
// line audio hard-limited onto CTS while RTS is on, and raises DCD while the telephone set is off
// hook; OUT2 gates the UART's interrupt onto the bus. No serial data ever passes. Of the modem
// status ZIB takes every change bit as a ring event (DDCD among the first 19 events restarts the
// count), CTS as the one-bit line audio and DCD as the telephone set off hook.
//
// Every value written to the MCR anywhere in the line code is one of these names; a held line adds
// `line_held` (the DTR bit) to the event-enabled values.
#pragma once

#include <cstdint>

#include "zib/core/platform.h"

namespace zib::line {

namespace mcr_value {
using core::mcr_bit::kDtr, core::mcr_bit::kRts, core::mcr_bit::kOut2;
inline constexpr std::uint8_t kAllOff = 0x00;                   // first half of the re-arm: OUT2 pulsed off
inline constexpr std::uint8_t kHeldMuted = kDtr;                // event while held: line kept, IRQ cut off
inline constexpr std::uint8_t kListen = kRts;                   // MF frame: RTS loops the line, CTS hears it
inline constexpr std::uint8_t kSeize = kDtr | kRts;             // automatic seizure
inline constexpr std::uint8_t kIdle = kOut2;                    // line free, events enabled; dial break
inline constexpr std::uint8_t kHeld = kOut2 | kDtr;             // held, events enabled; tone low
inline constexpr std::uint8_t kListenEvents = kOut2 | kRts;     // tone high, not held
inline constexpr std::uint8_t kToneHigh = kOut2 | kRts | kDtr;  // tone high, held
static_assert(kAllOff == 0x00 && kHeldMuted == 0x01 && kListen == 0x02 && kSeize == 0x03);
static_assert(kIdle == 0x08 && kHeld == 0x09 && kListenEvents == 0x0A && kToneHigh == 0x0B);
}  // namespace mcr_value

}  // namespace zib::line
