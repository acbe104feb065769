// Intel 8253/8254 programmable interval timer at ports 40h-43h, clocked at 1,193,182 Hz.
//
//   40h  RW channel 0 count   (OUT0 drives IRQ 0; the BIOS runs it in mode 3 with count 0 = 65536)
//   41h  RW channel 1 count   (memory refresh; fixed here at mode 2, count 18)
//   42h  RW channel 2 count   (OUT2 feeds the speaker and reads back on port 61h/62h bit 5)
//   43h  W  control word: bits 7-6 channel, 5-4 access (00 latch, 01 LSB, 10 MSB, 11 LSB then MSB),
//           3-1 mode, 0 BCD
//
// A channel's output is a pure function of time: after the control word the output is high (modes
// 2 and 3) and the channel waits for its count; loading the count with the gate high starts it. In
// mode 3 the output is high for the first (N+1)/2 clocks of each period and low for the remaining
// (N-1)/2, so for divisor 298 the first falling edge comes 149 clocks after the count is loaded. A
// gate that goes low forces the output high; its rising edge restarts the period. A count written
// again without a control word restarts the period at once (the real chip waits for the end of the
// half-cycle; nothing on this machine depends on the difference).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/cpu.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/scheduler.h"

namespace zib::pc {

class Pit final : public PortDevice {
 public:
  static constexpr std::uint16_t kChannel0Port = 0x40;
  static constexpr std::uint16_t kChannel2Port = 0x42;
  static constexpr std::uint16_t kControlPort = 0x43;
  static constexpr std::uint32_t kRefreshDivisor = 18;

  Pit(const Cpu& cpu, Scheduler& sched, Pic& pic);

  // The BIOS's programming at power-on: channel 0 mode 3 count 65536, channel 1 refresh.
  void power_on();

  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t peek(std::uint16_t port) const override;

  // Channel 2's gate, wired to port 61h bit 0.
  void set_gate2(bool high);
  bool out2() const { return output(channels_[2], now()); }
  // OUT2 now, and the first tick at which it may change (kNever while nothing but a new count,
  // mode or gate can change it).
  struct Level {
    bool high = true;
    Ticks until = 0;
  };
  static constexpr Ticks kNever = ~Ticks{0};
  Level out2_level() const { return now() < out2_.until ? out2_ : next_out2_level(); }
  bool gate2() const { return channels_[2].gate; }
  // The count channel 2 was loaded with (65536 for 0), 0 while no count is loaded.
  std::uint32_t divisor2() const { return channels_[2].loaded ? channels_[2].count : 0; }
  std::uint8_t mode2() const { return channels_[2].mode; }
  // Channel 1's refresh request flip-flop, which toggles at every refresh cycle (every 18 clocks).
  static constexpr Ticks kRefreshCycle = kTicksPerPitClock * kRefreshDivisor;
  bool refresh_toggle() const { return (now() / kTicksPerPitClock / kRefreshDivisor) & 1; }
  Ticks refresh_toggle_until() const { return (now() / kRefreshCycle + 1) * kRefreshCycle; }

  // Adds a listener called whenever channel 2's count, mode or gate changes (the speaker's
  // recorder and the trace recorder listen).
  void on_channel2_change(std::function<void()> fn) { channel2_listeners_.push_back(std::move(fn)); }

 private:
  struct Channel {
    std::uint8_t mode = 3;
    std::uint8_t access = 3;
    std::uint32_t count = 0x10000;
    bool loaded = false;
    bool gate = true;
    bool low_byte_next = true;
    std::uint8_t low_byte = 0;
    Ticks start_clock = 0;  // PIT clock at which the current period began
    bool latched = false;
    std::uint16_t latch = 0;
    bool latch_low_next = true;
  };

  Ticks now() const { return cpu_.now(); }
  static bool output(const Channel& c, Ticks now);
  static Level next_output_change(const Channel& c, Ticks now);
  Level next_out2_level() const;
  static std::uint16_t current_count(const Channel& c, Ticks now);
  void load(int n, std::uint32_t count);
  void schedule_tick();
  void changed(int n) {
    if (n != 2) return;
    out2_ = {};
    for (auto& fn : channel2_listeners_) fn();
  }

  const Cpu& cpu_;
  Pic& pic_;
  Channel channels_[3];
  Timer tick_;
  // OUT2 as last worked out: each read of it before `until` is a comparison, and in a steady square
  // wave each next half-cycle follows from the last by an addition.
  mutable Level out2_;
  std::vector<std::function<void()>> channel2_listeners_;
};

}  // namespace zib::pc
