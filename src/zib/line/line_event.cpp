#include "zib/line/line_event.h"

#include <algorithm>

#include "zib/core/number_queue.h"
#include "zib/core/send_eoi.h"
#include "zib/line/adapter.h"
#include "zib/line/number_receiver.h"

namespace zib::line {

namespace {

void critical_region(pc::Cpu& cpu, std::uint16_t ax) {
  pc::Registers r;
  r.ax = ax;
  cpu.interrupt(core::vector::kSystemServices, r);
}

void seize_and_receive(pc::Cpu& cpu, core::ResidentState& state) {
  state.ring_edge_count = 0;
  state.line_held = 1;
  if (state.multitasker_active) critical_region(cpu, kCriticalRegionBegin);
  bool ok = receive_number(cpu, state);
  if (state.multitasker_active) critical_region(cpu, kCriticalRegionEnd);
  auto number = std::span(state.received_number);
  if (!ok) std::copy(state.failure_text.begin(), state.failure_text.end(), number.begin());
  core::push_number(state, number);
}

}  // namespace

void line_event_handler(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& regs) {
  if (state.dial_state != core::DialState::idle) {
    core::send_eoi(cpu);
    cpu.chain(state.prev_serial, regs);
    return;
  }
  if (state.line_held != 0) {
    cpu.out(state.mcr_port, mcr_value::kHeldMuted);
    cpu.in(state.msr_port);
    core::send_eoi(cpu);
    cpu.chain(state.prev_serial, regs);
    return;
  }
  std::uint8_t status = cpu.in(state.msr_port);
  if ((status & core::msr_bit::kChanges) == 0) {
    cpu.chain(state.prev_serial, regs);  // not ours: no end-of-interrupt
    return;
  }

  state.ring_gap_ticks = kRingGapTicks;
  ++state.ring_edge_count;
  if (state.ring_edge_count < kRingEvents) {
    // DCD changing inside the first events is the set being picked up or put down, not ringing.
    if (status & core::msr_bit::kDdcd) state.ring_edge_count = 0;
  } else if (status & core::msr_bit::kDcd) {
    seize_and_receive(cpu, state);  // answered at the set: the line is already looped
  } else if (state.settings.option_flags & core::option::kAutolift) {
    if (--state.autolift_countdown == 0) {
      state.autolift_countdown = static_cast<std::uint8_t>(state.settings.ring_setting * 16 + 1);
      cpu.out(state.mcr_port, mcr_value::kSeize);
      seize_and_receive(cpu, state);
    }
  }

  // Re-arm: OUT2 off and on again so a change that came meanwhile raises a fresh edge at the PIC.
  cpu.out(state.mcr_port, mcr_value::kAllOff);
  cpu.out(state.mcr_port, static_cast<std::uint8_t>(mcr_value::kIdle | state.line_held));
  cpu.in(state.msr_port);
  core::send_eoi(cpu);
  cpu.chain(state.prev_serial, regs);
}

}  // namespace zib::line
