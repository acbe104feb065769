// The one virtual clock of the simulated PC.
//
// Everything is counted in ticks of the PC's master crystal. The PIT runs at a twelfth of it and an
// XT's CPU at a third, so both are exact integer divisions. The crystal is taken as 12 x 1,193,182 Hz
// (14.318184 MHz) so that the PIT's input clock is exactly the 1,193,182 Hz every DOS-era figure is
// computed from; the difference from 315/22 MHz is 0.2 ppm.
#pragma once

#include <cstdint>

namespace zib::pc {

using Ticks = std::uint64_t;

inline constexpr Ticks kPitHz = 1'193'182;
inline constexpr Ticks kTicksPerPitClock = 12;
inline constexpr Ticks kMasterHz = kPitHz * kTicksPerPitClock;
inline constexpr Ticks kTicksPerXtCpuCycle = 3;
// An AT's 80286 runs at 8 MHz, as IBM's 5170 did from 1986 on (the first ones ran at 6 MHz). Its
// clock is a crystal of its own, not a division of this one: a cycle is 1.79 master ticks.
inline constexpr Ticks kAtCpuHz = 8'000'000;

// PIT channel 0 as the BIOS leaves it: one IRQ 0 every 65536 input clocks, 54.925 ms.
inline constexpr Ticks kPitClocksPerTimerTick = 65536;
inline constexpr Ticks kTicksPerTimerTick = kPitClocksPerTimerTick * kTicksPerPitClock;

constexpr Ticks pit_clocks(Ticks n) {
  return n * kTicksPerPitClock;
}
constexpr Ticks microseconds(double us) {
  return static_cast<Ticks>(us * kMasterHz / 1e6 + 0.5);
}
constexpr Ticks milliseconds(double ms) {
  return static_cast<Ticks>(ms * kMasterHz / 1e3 + 0.5);
}
constexpr Ticks seconds(double s) {
  return static_cast<Ticks>(s * kMasterHz + 0.5);
}
constexpr double to_seconds(Ticks t) {
  return static_cast<double>(t) / kMasterHz;
}
constexpr Ticks timer_ticks(Ticks n) {
  return n * kTicksPerTimerTick;
}
constexpr Ticks xt_cycles(Ticks n) {
  return n * kTicksPerXtCpuCycle;
}
// Rounded to the nearest master tick.
constexpr Ticks at_cycles(Ticks n) {
  return (2 * n * kMasterHz + kAtCpuHz) / (2 * kAtCpuHz);
}

enum class MachineClass { AT, XT };

}  // namespace zib::pc
