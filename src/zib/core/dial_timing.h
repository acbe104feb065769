// The pulse dialer's tick counts (dialer/pulse_dialer.h): its pauses, its listening times and the
// counters of the busy rule, which are also the starting values of the dialer's variables in the
// resident block.
#pragma once

#include <cstdint>

namespace zib::dialer {

// Ticks, each 54.925 ms.
inline constexpr std::uint8_t kReleasePause = 20;      // the line let go before an attempt
inline constexpr std::uint8_t kSeizePause = 50;        // from the seize to the first listening tick
inline constexpr std::uint8_t kDigitPause = 20;        // line made between two digits
inline constexpr std::uint16_t kToneWaitTicks = 80;    // 79 listening ticks for the dial tone
inline constexpr std::uint16_t kWaitAfterW = 100;      // 99 after a "W"
inline constexpr std::uint16_t kWatchTicks = 2000;     // 1999 after the last digit
inline constexpr std::uint8_t kNoBurst = 20;           // tone_ticks with no tone in the last tick
inline constexpr std::uint8_t kBusyBurstRest = 11;     // a recorded burst of at most 9 tone ticks
inline constexpr std::uint8_t kShortestRecorded = 19;  // a one-tick burst is not recorded
inline constexpr std::int8_t kFirstPulsePhase = 1;     // pulse_phase alternates between 1 and -1

}  // namespace zib::dialer
