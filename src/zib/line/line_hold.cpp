#include "zib/line/line_hold.h"

#include "zib/core/interrupt_flag.h"
#include "zib/line/adapter.h"
#include "zib/line/tone_sampler.h"

namespace zib::line {

void end_hold(pc::Cpu& cpu, core::ResidentState& st) {
  st.line_held = 0;
  st.dcd_hold_ticks = kDcdHoldTicks;
  st.line_hold_ticks = kLineHoldTicks;
  set_speaker_bits(cpu, 0);
}

void release_line(pc::Cpu& cpu, core::ResidentState& st) {
  cpu.out(st.mcr_port, mcr_value::kIdle);
  // A status change that came while nobody read the status register (a dial's pulses and pauses)
  // leaves the UART's interrupt line high; read, it can rise again and the PIC sees the next ring.
  cpu.in(st.msr_port);
  st.dial_state = core::DialState::idle;
  end_hold(cpu, st);
}

void alert_step(pc::Cpu& cpu, core::ResidentState& st) {
  --st.alert_phase;
  if (st.alert_phase & 0x20) {
    set_speaker_bits(cpu, 0);
    start_channel2(cpu, divisor::kBurst);
    for (int i = kBurstEdges; i >= 1; --i) {
      if (!wait_edge_sample(cpu, st, st.mcr_port)) break;  // channel 2 dead: cut the burst short
      cpu.out(st.mcr_port, i % 2 == 0 ? mcr_value::kHeld : mcr_value::kToneHigh);
    }
    cpu.out(st.mcr_port, mcr_value::kHeld);
  } else if (st.settings.option_flags & core::option::kSound) {
    std::uint8_t b = static_cast<std::uint8_t>(cpu.in(core::port::kSystemB) | kSpeakerBits);
    std::uint16_t div = st.warble_table[st.warble_next++];
    if (div == 0) {
      st.warble_next = 0;
      div = st.warble_table[st.warble_next++];
    }
    start_channel2(cpu, div);
    cpu.out(core::port::kSystemB, b);
  }
}

void hold_tick(pc::Cpu& cpu, core::ResidentState& st) {
  core::InterruptsOff off(cpu);
  alert_step(cpu, st);
  bool released = false;
  if (cpu.in(st.msr_port) & core::msr_bit::kDcd) {
    if (--st.dcd_hold_ticks == 0) {
      release_line(cpu, st);
      released = true;
    }
  }
  if (!released && --st.line_hold_ticks == 0) {
    release_line(cpu, st);
    ++st.hold_timeouts;
  }
}

}  // namespace zib::line
