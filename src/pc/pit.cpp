/*
 * Works out outputs and counts from the PIT clocks elapsed since a channel's start_clock, so no
 * counter is stepped. A control word stops the channel until write() has gathered a count for
 * load(), which sets the start of the period. Changes to channel 2 pass through changed(), which
 * discards the cached OUT2 level before the listeners run. Channel 0 alone uses the scheduler,
 * where each tick arms the next.
 */
#include "pc/pit.h"

namespace zib::pc {

Pit::Pit(const Cpu& cpu, Scheduler& sched, Pic& pic) : cpu_(cpu), pic_(pic), tick_(sched) {
  channels_[2].gate = false;  // port 61h bit 0 is clear at power-on
}

void Pit::power_on() {
  channels_[0].mode = 3;
  load(0, 0x10000);
  channels_[1].mode = 2;
  load(1, kRefreshDivisor);
}

bool Pit::output(const Channel& c, Ticks now) {
  if (!c.loaded) return c.mode != 0;
  if (!c.gate && (c.mode == 2 || c.mode == 3)) return true;
  Ticks elapsed = now / kTicksPerPitClock - c.start_clock;
  switch (c.mode) {
    case 0:
      return elapsed >= c.count;
    case 2:
      // Low for the last clock of each period: with count 18, at elapsed 17, 35 and so on.
      return elapsed % c.count != c.count - 1;
    case 3:
      return elapsed % c.count < (c.count + 1) / 2;
    default:
      return true;
  }
}

Pit::Level Pit::next_output_change(const Channel& c, Ticks now) {
  bool high = output(c, now);
  if (!c.loaded || (!c.gate && (c.mode == 2 || c.mode == 3))) return {high, kNever};
  Ticks clock = now / kTicksPerPitClock;
  Ticks elapsed = clock - c.start_clock;
  Ticks next = 0;  // the PIT clock at which the output next changes
  switch (c.mode) {
    case 0:
      if (elapsed >= c.count) return {high, kNever};
      next = c.start_clock + c.count;
      break;
    case 2: {
      Ticks pos = elapsed % c.count;
      // With count 18, position 5 leads to the fall at 17, and position 17 to the rise at 18.
      next = clock - pos + (pos < c.count - 1 ? c.count - 1 : c.count);
      break;
    }
    case 3: {
      Ticks pos = elapsed % c.count;
      Ticks high_clocks = (c.count + 1) / 2;
      next = clock - pos + (pos < high_clocks ? high_clocks : c.count);
      break;
    }
    default:
      return {high, kNever};
  }
  return {high, next * kTicksPerPitClock};
}

Pit::Level Pit::next_out2_level() const {
  Ticks t = now();
  const Channel& c = channels_[2];
  // An `until` of 0 means changed() has dropped the cached level, and kNever means no half-cycle
  // was running, so neither can be extended.
  if (out2_.until != 0 && out2_.until != kNever && c.mode == 3) {
    Ticks high_clocks = (c.count + 1) / 2;
    Ticks half = out2_.high ? c.count - high_clocks : high_clocks;  // the half-cycle that begins
    Ticks until = out2_.until + half * kTicksPerPitClock;
    // The short cut holds only if t lies in the very next half-cycle; after a longer gap the level
    // is worked out afresh. Count 1 has a low half of 0 clocks and also goes the long way.
    if (half != 0 && t < until) {
      out2_ = {!out2_.high, until};
      return out2_;
    }
  }
  out2_ = next_output_change(c, t);
  return out2_;
}

std::uint16_t Pit::current_count(const Channel& c, Ticks now) {
  if (!c.loaded) return static_cast<std::uint16_t>(c.count);
  Ticks elapsed = now / kTicksPerPitClock - c.start_clock;
  std::uint32_t pos = static_cast<std::uint32_t>(elapsed % c.count);
  if (c.mode == 3) {
    // The counter steps down by two in each half of the period.
    std::uint32_t high_half = (c.count + 1) / 2;
    std::uint32_t in_half = pos < high_half ? pos : pos - high_half;
    // Count 6 reads 6, 4, 2 in the high half and again in the low half; an odd count starts from
    // the even number below it.
    return static_cast<std::uint16_t>((c.count & ~1u) - 2 * in_half);
  }
  // A count of 65536 wraps to 0 in 16 bits at the start of its period.
  return static_cast<std::uint16_t>(c.count - pos);
}

void Pit::load(int n, std::uint32_t count) {
  Channel& c = channels_[n];
  // Storing 0 as 65536 also keeps the divisions by c.count valid.
  c.count = count == 0 ? 0x10000 : count;
  c.loaded = true;
  // The new start must be in place before schedule_tick() and the listeners, which compute from
  // it.
  c.start_clock = now() / kTicksPerPitClock;
  if (n == 0) schedule_tick();
  changed(n);
}

// OUT0 in mode 3 rises at the start of every period after the first; that edge is IRQ 0.
void Pit::schedule_tick() {
  const Channel& c = channels_[0];
  Ticks elapsed = now() / kTicksPerPitClock - c.start_clock;
  // The +1 makes the result later than the current clock even on a boundary: with count 10,
  // elapsed 10 gives 20, so a tick does not arm itself for its own time.
  Ticks next_clock = c.start_clock + (elapsed / c.count + 1) * c.count;
  tick_.at(next_clock * kTicksPerPitClock, [this] {
    pic_.pulse(0);
    schedule_tick();
  });
}

void Pit::set_gate2(bool high) {
  Channel& c = channels_[2];
  // Writing the same gate level again must not restart the period or wake the listeners.
  if (high == c.gate) return;
  c.gate = high;
  if (high) c.start_clock = now() / kTicksPerPitClock;  // rising gate reloads the count
  changed(2);
}

std::uint8_t Pit::read(std::uint16_t port) {
  if (port == kControlPort) return 0xFF;
  Channel& c = channels_[port - kChannel0Port];
  // Without a latch each byte is taken from the count at the time of its own read, so a low and
  // high pair may come from two different counts.
  std::uint16_t v = c.latched ? c.latch : current_count(c, now());
  std::uint8_t out;
  if (c.access == 1) {
    out = static_cast<std::uint8_t>(v);
    c.latched = false;
  } else if (c.access == 2) {
    out = static_cast<std::uint8_t>(v >> 8);
    c.latched = false;
  } else {
    out = c.latch_low_next ? static_cast<std::uint8_t>(v) : static_cast<std::uint8_t>(v >> 8);
    // The latch is held until the high byte has been read.
    if (!c.latch_low_next) c.latched = false;
    c.latch_low_next = !c.latch_low_next;
  }
  return out;
}

std::uint8_t Pit::peek(std::uint16_t port) const {
  if (port == kControlPort) return 0xFF;
  const Channel& c = channels_[port - kChannel0Port];
  return static_cast<std::uint8_t>(c.latched ? c.latch : current_count(c, now()));
}

void Pit::write(std::uint16_t port, std::uint8_t v) {
  if (port == kControlPort) {
    int n = v >> 6;
    if (n == 3) return;  // 8254 read-back command: not used on this machine
    Channel& c = channels_[n];
    std::uint8_t access = (v >> 4) & 3;
    if (access == 0) {  // counter latch
      // A second latch command before the first value is read out leaves that value in place.
      if (!c.latched) {
        c.latch = current_count(c, now());
        c.latched = true;
        c.latch_low_next = true;
      }
      return;
    }
    c.access = access;
    c.mode = (v >> 1) & 7;
    if (c.mode > 5) c.mode -= 4;  // modes 6 and 7 are aliases of 2 and 3
    c.loaded = false;             // output set to its initial level; counting waits for the count
    c.low_byte_next = true;
    c.latched = false;
    c.latch_low_next = true;  // a control word resets the read byte pointer as well as the write one
    // No IRQ 0 comes while the channel waits for its count; load() arms the timer again.
    if (n == 0) tick_.cancel();
    changed(n);
    return;
  }
  int n = port - kChannel0Port;
  Channel& c = channels_[n];
  switch (c.access) {
    case 1:
      load(n, v);
      break;
    case 2:
      load(n, std::uint32_t{v} << 8);
      break;
    default:
      // The first byte is only stored, so the old count runs on until the second: 34h then 12h
      // loads 1234h.
      if (c.low_byte_next) {
        c.low_byte = v;
        c.low_byte_next = false;
      } else {
        c.low_byte_next = true;
        load(n, c.low_byte | (std::uint32_t{v} << 8));
      }
  }
}

}  // namespace zib::pc
