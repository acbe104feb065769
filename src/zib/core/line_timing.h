// The tick counts of the line side: the ones its routines count down and reload, which are also
// their starting values in the resident block.
#pragma once

#include <cstdint>

namespace zib::line {

// Ringing (line/line_event.h): events closer than this many ticks are one ring sequence, and the
// sequence must reach kRingEvents before the line is seized.
inline constexpr std::uint8_t kRingGapTicks = 90;
inline constexpr std::uint16_t kRingEvents = 20;
// The Autolift countdown before its first reload (a reload is Ring count x 16 + 1).
inline constexpr std::uint8_t kFirstAutoliftCountdown = 4;

// The held line (line/line_hold.h): released after this many held ticks with DCD high, or after this
// many held ticks in all.
inline constexpr std::uint8_t kDcdHoldTicks = 10;
inline constexpr std::uint16_t kLineHoldTicks = 1200;

}  // namespace zib::line
