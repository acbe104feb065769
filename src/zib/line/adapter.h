// The line adapter as ZIB drives it: the values ZIB writes to the modem control register and the
// modem status bits it reads. The adapter loops the line while DTR or RTS is on, puts the line
// audio hard-limited onto CTS while RTS is on, and raises DCD while the telephone set is off hook;
// OUT2 gates the UART's interrupt onto the bus. No serial data ever passes.
//
// Every value written to the MCR anywhere in the line code is one of these names; a held line adds
// `line_held` (the DTR bit) to the event-enabled values.
#pragma once

#include <cstdint>

namespace zib::line {

namespace mcr_bit {
inline constexpr std::uint8_t kDtr = 0x01;
inline constexpr std::uint8_t kRts = 0x02;
inline constexpr std::uint8_t kOut2 = 0x08;
}  // namespace mcr_bit

namespace mcr_value {
inline constexpr std::uint8_t kAllOff = 0x00;              // first half of the re-arm: OUT2 pulsed off
inline constexpr std::uint8_t kHeldMuted = mcr_bit::kDtr;  // event while held: line kept, IRQ cut off
inline constexpr std::uint8_t kListen = mcr_bit::kRts;     // MF frame: RTS loops the line, CTS hears it
inline constexpr std::uint8_t kSeize = mcr_bit::kDtr | mcr_bit::kRts;  // automatic seizure
inline constexpr std::uint8_t kIdle = mcr_bit::kOut2;  // line free, events enabled; dial break
inline constexpr std::uint8_t kHeld = mcr_bit::kOut2 | mcr_bit::kDtr;  // held, events enabled; tone low
inline constexpr std::uint8_t kListenEvents = mcr_bit::kOut2 | mcr_bit::kRts;  // tone high, not held
inline constexpr std::uint8_t kToneHigh = mcr_bit::kOut2 | mcr_bit::kRts | mcr_bit::kDtr;  // tone high, held
static_assert(kAllOff == 0x00 && kHeldMuted == 0x01 && kListen == 0x02 && kSeize == 0x03);
static_assert(kIdle == 0x08 && kHeld == 0x09 && kListenEvents == 0x0A && kToneHigh == 0x0B);
}  // namespace mcr_value

namespace msr_bit {
inline constexpr std::uint8_t kDcts = 0x01;  // change bits: each one set is a ring event
inline constexpr std::uint8_t kDdsr = 0x02;
inline constexpr std::uint8_t kTeri = 0x04;
inline constexpr std::uint8_t kDdcd = 0x08;  // among the first 19 events it restarts the count
inline constexpr std::uint8_t kChanges = kDcts | kDdsr | kTeri | kDdcd;
inline constexpr std::uint8_t kCts = 0x10;  // the one-bit line audio
inline constexpr std::uint8_t kDcd = 0x80;  // the telephone set is off hook
}  // namespace msr_bit

}  // namespace zib::line
