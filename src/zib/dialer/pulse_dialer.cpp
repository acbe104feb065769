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

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// "1" to "9" give that many pulses, "0" ten.
std::uint8_t pulse_count(char c) {
  return c == '0' ? 10 : static_cast<std::uint8_t>(c - '0');
}

// The number ends at its first space or at the end of the buffer: a number that fills all 20
// characters ends after its 20th.
bool at_end(const core::ResidentState& state, std::size_t i) {
  return i >= state.dial_number.size() || state.dial_number[i] == ' ';
}

// The burst rule, on a tick without tone. r is 20 minus the length of the burst that just ended
// (20: none). Two recorded bursts in a row of exactly equal length, each 2 to 9 ticks, are busy
// tone; a one-tick burst is neither recorded nor allowed to disturb the recorded one.
bool busy_after_silent_tick(core::ResidentState& state) {
  std::uint8_t r = state.tone_ticks;
  state.tone_ticks = kNoBurst;
  if (r == state.last_burst) {
    state.last_burst = 0;
    return r >= kBusyBurstRest;
  }
  if (r < kShortestRecorded) state.last_burst = r;
  return false;
}

void listen(pc::Cpu& cpu, core::ResidentState& state) {
  if (--state.dial_timeout_ticks == 0) {
    state.dial_state = DialState::prepare;
    state.tone_ticks = kNoBurst;
    state.last_burst = 0;
    return;
  }
  bool tone = detect_line_tone(cpu, state);
  line::start_channel2(cpu, kListeningToneDivisor);
  if (tone) {
    // Sounds until the next listening tick reprograms the channel, or the dial lets the line go.
    line::set_speaker_bits(cpu, line::kSpeakerBits);
    if (--state.tone_ticks == 0) {
      if (state.dial_state == DialState::tone_wait) state.dial_state = DialState::pulsing;
      state.tone_ticks = kNoBurst;
      state.last_burst = 0;
    }
    return;
  }
  line::set_speaker_bits(cpu, 0);
  if (busy_after_silent_tick(state)) state.dial_state = DialState::prepare;
}

void prepare_attempt(pc::Cpu& cpu, core::ResidentState& state) {
  state.dial_delay_ticks = kReleasePause;
  cpu.out(state.mcr_port, kLetGo);
  // Only digits are pulsed: other characters are passed over, and a "W" before the first digit
  // adds nothing to the dial-tone wait every attempt begins with.
  std::size_t first = 0;
  while (!at_end(state, first) && !is_digit(state.dial_number[first])) ++first;
  bool nothing_to_dial = at_end(state, first);
  --state.redial_count;
  if (state.redial_count == 0 || nothing_to_dial) {
    state.dial_state = DialState::idle;
    // A status change during the pulses or pauses, when nobody reads the status register, leaves
    // the UART's interrupt line high, and the edge-triggered PIC would never see a ring again.
    cpu.in(state.msr_port);
  } else {
    state.dial_state = DialState::seize;
  }
  // A tone heard in the last listening tick would otherwise sound on for ever.
  line::set_speaker_bits(cpu, 0);
  state.dial_cursor = static_cast<std::uint16_t>(first);
  state.pulses_left = nothing_to_dial ? 0 : pulse_count(state.dial_number[first]);
  state.pulse_phase = kFirstPulsePhase;
  state.tone_ticks = kNoBurst;
  state.last_burst = 0;
}

void seize(pc::Cpu& cpu, core::ResidentState& state) {
  state.dial_delay_ticks = kSeizePause;
  state.dial_state = DialState::tone_wait;
  cpu.out(state.mcr_port, kListenLoop);
  state.dial_timeout_ticks = kToneWaitTicks;
}

// After the last pulse of a character: on to the next digit, through any "W" waits.
void next_character(pc::Cpu& cpu, core::ResidentState& state) {
  state.dial_delay_ticks = kDigitPause;
  for (;;) {
    std::size_t i = ++state.dial_cursor;
    if (at_end(state, i)) {
      state.dial_state = DialState::watch;
      state.dial_timeout_ticks = kWatchTicks;
      cpu.out(state.mcr_port, kWatchLoop);
      return;
    }
    char c = state.dial_number[i];
    if (is_wait(c)) {
      // Loop the line by RTS, as the seize does: on DTR alone CTS carries no audio and the wait
      // could never hear its tone. The exchange sees no break in the change from 09h to 02h.
      state.dial_state = DialState::tone_wait;
      state.dial_timeout_ticks = kWaitAfterW;
      cpu.out(state.mcr_port, kListenLoop);
    } else if (is_digit(c)) {
      state.pulses_left = pulse_count(c);
      return;
    }
  }
}

void half_pulse(pc::Cpu& cpu, core::ResidentState& state) {
  state.pulse_phase = static_cast<std::int8_t>(-state.pulse_phase);
  if (state.pulse_phase < 0) {
    cpu.out(state.mcr_port, kLetGo);
    line::set_speaker_bits(cpu, 0);  // the speaker follows DTR: a click at every edge
    return;
  }
  cpu.out(state.mcr_port, kMake);
  line::set_speaker_bits(cpu, core::system_bit::kSpeaker);
  if (--state.pulses_left != 0) return;
  next_character(cpu, state);
}

}  // namespace

bool detect_line_tone(pc::Cpu& cpu, core::ResidentState& state) {
  line::start_channel2(cpu, line::divisor::kSampling);
  std::uint8_t first = 0, second = 0;
  for (const auto& w : state.dialtone_weights) {
    auto high = line::wait_edge_sample(cpu, state, state.msr_port);
    if (!high) return false;
    cpu.execute(*high ? core::code_time::kToneSampleHigh : core::code_time::kToneSampleLow);
    if (*high) {
      first = static_cast<std::uint8_t>(first + w[0]);
      second = static_cast<std::uint8_t>(second + w[1]);
    }
  }
  return unsigned{first} + second >= kToneScore;
}

void dial_step(pc::Cpu& cpu, core::ResidentState& state) {
  if (state.dial_delay_ticks != 0) {
    --state.dial_delay_ticks;
    return;
  }
  switch (state.dial_state) {
    case DialState::tone_wait:
    case DialState::watch:
      listen(cpu, state);
      return;
    case DialState::prepare:
      prepare_attempt(cpu, state);
      return;
    case DialState::seize:
      seize(cpu, state);
      return;
    case DialState::pulsing:
      half_pulse(cpu, state);
      return;
    case DialState::idle:
      return;
  }
}

void start_dial(pc::Cpu& cpu, core::ResidentState& state) {
  core::InterruptsOff off(cpu);
  // The hold ends here as a release ends it; the dialer lets the line go itself.
  if (state.line_held != 0) line::end_hold(cpu, state);
  state.dial_number = state.dial_string;
  state.redial_count = static_cast<std::uint8_t>(std::min(state.settings.redial_setting, kMostAttempts) + 1);
  state.dial_state = DialState::prepare;  // last
}

}  // namespace zib::dialer
