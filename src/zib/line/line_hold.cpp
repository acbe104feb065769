#include "zib/line/line_hold.h"

#include "zib/core/interrupt_flag.h"
#include "zib/line/adapter.h"
#include "zib/line/tone_sampler.h"

namespace zib::line {

void end_hold(pc::Cpu& cpu, core::ResidentState& state) {
  state.line_held = 0;
  state.dcd_hold_ticks = kDcdHoldTicks;
  state.line_hold_ticks = kLineHoldTicks;
  set_speaker_bits(cpu, 0);
}

void release_line(pc::Cpu& cpu, core::ResidentState& state) {
  cpu.out(state.mcr_port, mcr_value::kIdle);
  // A status change that came while nobody read the status register (a dial's pulses and pauses)
  // leaves the UART's interrupt line high; read, it can rise again and the PIC sees the next ring.
  cpu.in(state.msr_port);
  state.dial_state = core::DialState::idle;
  end_hold(cpu, state);
}

void alert_step(pc::Cpu& cpu, core::ResidentState& state) {
  --state.alert_phase;
  if (state.alert_phase & 0x20) {
    set_speaker_bits(cpu, 0);
    start_channel2(cpu, divisor::kBurst);
    for (int i = kBurstEdges; i >= 1; --i) {
      if (!wait_edge_sample(cpu, state, state.mcr_port)) break;  // channel 2 dead: cut the burst short
      cpu.out(state.mcr_port, i % 2 == 0 ? mcr_value::kHeld : mcr_value::kToneHigh);
    }
    cpu.out(state.mcr_port, mcr_value::kHeld);
  } else if (state.settings.option_flags & core::option::kSound) {
    std::uint8_t b = static_cast<std::uint8_t>(cpu.in(core::port::kSystemB) | kSpeakerBits);
    std::uint16_t div = state.warble_table[state.warble_next++];
    if (div == 0) {
      state.warble_next = 0;
      div = state.warble_table[state.warble_next++];
    }
    start_channel2(cpu, div);
    cpu.out(core::port::kSystemB, b);
  }
}

void hold_tick(pc::Cpu& cpu, core::ResidentState& state) {
  core::InterruptsOff off(cpu);
  alert_step(cpu, state);
  bool released = false;
  if (cpu.in(state.msr_port) & core::msr_bit::kDcd) {
    if (--state.dcd_hold_ticks == 0) {
      release_line(cpu, state);
      released = true;
    }
  }
  if (!released && --state.line_hold_ticks == 0) {
    release_line(cpu, state);
    ++state.hold_timeouts;
  }
}

}  // namespace zib::line
