#include "zib/dialer/pulse_dialer.h"

#include <algorithm>

#include "zib/core/code_time.h"
#include "zib/core/interrupt_flag.h"
#include "zib/line/adapter.h"
#include "zib/line/line_hold.h"
#include "zib/line/tone_sampler.h"

namespace zib::dialer {

namespace {

namespace mcr = line::mcr_value;

// The MCR values of a dial; the line's hold bit is never added to them. Seize and "W" wait loop the
// line by RTS alone, with OUT2 off: the adapter's status changes cannot reach the PIC meanwhile.
constexpr std::uint8_t kLetGo = mcr::kIdle;              // 08h: between attempts, and every break
constexpr std::uint8_t kMake = mcr::kHeld;               // 09h: every make, and the pause after a digit
constexpr std::uint8_t kListenLoop = mcr::kListen;       // 02h: dial-tone wait
constexpr std::uint8_t kWatchLoop = mcr::kListenEvents;  // 0Ah: after the last digit

DialState state(const core::ResidentState& st) {
  return st.dial_state;
}
void set_state(core::ResidentState& st, DialState s) {
  st.dial_state = s;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// "1" to "9" give that many pulses, "0" ten.
std::uint8_t pulse_count(char c) {
  return c == '0' ? 10 : static_cast<std::uint8_t>(c - '0');
}

// The number ends at its first space or at the end of the buffer: a number that fills all 20
// characters ends after its 20th.
bool at_end(const core::ResidentState& st, std::size_t i) {
  return i >= st.dial_number.size() || st.dial_number[i] == ' ';
}

// The burst rule, on a tick without tone. r is 20 minus the length of the burst that just ended
// (20: none). Two recorded bursts in a row of exactly equal length, each 2 to 9 ticks, are busy
// tone; a one-tick burst is neither recorded nor allowed to disturb the recorded one.
bool busy_after_silent_tick(core::ResidentState& st) {
  std::uint8_t r = st.tone_ticks;
  st.tone_ticks = kNoBurst;
  if (r == st.last_burst) {
    st.last_burst = 0;
    return r >= kBusyBurstRest;
  }
  if (r < kShortestRecorded) st.last_burst = r;
  return false;
}

void listen(pc::Cpu& cpu, core::ResidentState& st) {
  if (--st.dial_timeout_ticks == 0) {
    set_state(st, DialState::prepare);
    st.tone_ticks = kNoBurst;
    st.last_burst = 0;
    return;
  }
  bool tone = detect_line_tone(cpu, st);
  line::start_channel2(cpu, kListeningToneDivisor);
  if (tone) {
    // Sounds until the next listening tick reprograms the channel, or the dial lets the line go.
    line::set_speaker_bits(cpu, line::kSpeakerBits);
    if (--st.tone_ticks == 0) {
      if (state(st) == DialState::tone_wait) set_state(st, DialState::pulsing);
      st.tone_ticks = kNoBurst;
      st.last_burst = 0;
    }
    return;
  }
  line::set_speaker_bits(cpu, 0);
  if (busy_after_silent_tick(st)) set_state(st, DialState::prepare);
}

void prepare_attempt(pc::Cpu& cpu, core::ResidentState& st) {
  st.dial_delay_ticks = kReleasePause;
  cpu.out(st.mcr_port, kLetGo);
  // Only digits are pulsed: other characters are passed over, and a "W" before the first digit
  // adds nothing to the dial-tone wait every attempt begins with.
  std::size_t first = 0;
  while (!at_end(st, first) && !is_digit(st.dial_number[first])) ++first;
  bool nothing_to_dial = at_end(st, first);
  --st.redial_count;
  if (st.redial_count == 0 || nothing_to_dial) {
    set_state(st, DialState::idle);
    // A status change during the pulses or pauses, when nobody reads the status register, leaves
    // the UART's interrupt line high, and the edge-triggered PIC would never see a ring again.
    cpu.in(st.msr_port);
  } else {
    set_state(st, DialState::seize);
  }
  // A tone heard in the last listening tick would otherwise sound on for ever.
  line::set_speaker_bits(cpu, 0);
  st.dial_cursor = static_cast<std::uint16_t>(first);
  st.pulses_left = nothing_to_dial ? 0 : pulse_count(st.dial_number[first]);
  st.pulse_phase = kFirstPulsePhase;
  st.tone_ticks = kNoBurst;
  st.last_burst = 0;
}

void seize(pc::Cpu& cpu, core::ResidentState& st) {
  st.dial_delay_ticks = kSeizePause;
  set_state(st, DialState::tone_wait);
  cpu.out(st.mcr_port, kListenLoop);
  st.dial_timeout_ticks = kToneWaitTicks;
}

// After the last pulse of a character: on to the next digit, through any "W" waits.
void next_character(pc::Cpu& cpu, core::ResidentState& st) {
  st.dial_delay_ticks = kDigitPause;
  for (;;) {
    std::size_t i = ++st.dial_cursor;
    if (at_end(st, i)) {
      set_state(st, DialState::watch);
      st.dial_timeout_ticks = kWatchTicks;
      cpu.out(st.mcr_port, kWatchLoop);
      return;
    }
    char c = st.dial_number[i];
    if (is_wait(c)) {
      // Loop the line by RTS, as the seize does: on DTR alone CTS carries no audio and the wait
      // could never hear its tone. The exchange sees no break in the change from 09h to 02h.
      set_state(st, DialState::tone_wait);
      st.dial_timeout_ticks = kWaitAfterW;
      cpu.out(st.mcr_port, kListenLoop);
    } else if (is_digit(c)) {
      st.pulses_left = pulse_count(c);
      return;
    }
  }
}

void half_pulse(pc::Cpu& cpu, core::ResidentState& st) {
  st.pulse_phase = static_cast<std::int8_t>(-st.pulse_phase);
  if (st.pulse_phase < 0) {
    cpu.out(st.mcr_port, kLetGo);
    line::set_speaker_bits(cpu, 0);  // the speaker follows DTR: a click at every edge
    return;
  }
  cpu.out(st.mcr_port, kMake);
  line::set_speaker_bits(cpu, core::system_bit::kSpeaker);
  if (--st.pulses_left != 0) return;
  next_character(cpu, st);
}

}  // namespace

bool detect_line_tone(pc::Cpu& cpu, core::ResidentState& st) {
  line::start_channel2(cpu, line::divisor::kSampling);
  std::uint8_t first = 0, second = 0;
  for (const auto& w : st.dialtone_weights) {
    auto high = line::wait_edge_sample(cpu, st, st.msr_port);
    if (!high) return false;
    cpu.execute(*high ? core::code_time::kToneSampleHigh : core::code_time::kToneSampleLow);
    if (*high) {
      first = static_cast<std::uint8_t>(first + w[0]);
      second = static_cast<std::uint8_t>(second + w[1]);
    }
  }
  return unsigned{first} + second >= kToneScore;
}

void dial_step(pc::Cpu& cpu, core::ResidentState& st) {
  if (st.dial_delay_ticks != 0) {
    --st.dial_delay_ticks;
    return;
  }
  switch (state(st)) {
    case DialState::tone_wait:
    case DialState::watch:
      listen(cpu, st);
      return;
    case DialState::prepare:
      prepare_attempt(cpu, st);
      return;
    case DialState::seize:
      seize(cpu, st);
      return;
    case DialState::pulsing:
      half_pulse(cpu, st);
      return;
    case DialState::idle:
      return;
  }
}

void start_dial(pc::Cpu& cpu, core::ResidentState& st) {
  core::InterruptsOff off(cpu);
  // The hold ends here as a release ends it; the dialer lets the line go itself.
  if (st.line_held != 0) line::end_hold(cpu, st);
  st.dial_number = st.dial_string;
  st.redial_count = static_cast<std::uint8_t>(std::min(st.settings.redial_setting, kMostAttempts) + 1);
  set_state(st, DialState::prepare);  // last
}

}  // namespace zib::dialer
