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

void seize_and_receive(pc::Cpu& cpu, core::ResidentState& st) {
  st.ring_edge_count = 0;
  st.line_held = 1;
  if (st.multitasker_active) critical_region(cpu, kCriticalRegionBegin);
  bool ok = receive_number(cpu, st);
  if (st.multitasker_active) critical_region(cpu, kCriticalRegionEnd);
  auto number = std::span(st.received_number);
  if (!ok) std::copy(st.failure_text.begin(), st.failure_text.end(), number.begin());
  core::push_number(st, number);
}

}  // namespace

void line_event_handler(pc::Cpu& cpu, core::ResidentState& st, pc::Registers& regs) {
  if (st.dial_state != core::DialState::idle) {
    core::send_eoi(cpu);
    cpu.chain(st.prev_serial, regs);
    return;
  }
  if (st.line_held != 0) {
    cpu.out(st.mcr_port, mcr_value::kHeldMuted);
    cpu.in(st.msr_port);
    core::send_eoi(cpu);
    cpu.chain(st.prev_serial, regs);
    return;
  }
  std::uint8_t status = cpu.in(st.msr_port);
  if ((status & core::msr_bit::kChanges) == 0) {
    cpu.chain(st.prev_serial, regs);  // not ours: no end-of-interrupt
    return;
  }

  st.ring_gap_ticks = kRingGapTicks;
  ++st.ring_edge_count;
  if (st.ring_edge_count < kRingEvents) {
    // DCD changing inside the first events is the set being picked up or put down, not ringing.
    if (status & core::msr_bit::kDdcd) st.ring_edge_count = 0;
  } else if (status & core::msr_bit::kDcd) {
    seize_and_receive(cpu, st);  // answered at the set: the line is already looped
  } else if (st.settings.option_flags & core::option::kAutolift) {
    if (--st.autolift_countdown == 0) {
      st.autolift_countdown = static_cast<std::uint8_t>(st.settings.ring_setting * 16 + 1);
      cpu.out(st.mcr_port, mcr_value::kSeize);
      seize_and_receive(cpu, st);
    }
  }

  // Re-arm: OUT2 off and on again so a change that came meanwhile raises a fresh edge at the PIC.
  cpu.out(st.mcr_port, mcr_value::kAllOff);
  cpu.out(st.mcr_port, static_cast<std::uint8_t>(mcr_value::kIdle | st.line_held));
  cpu.in(st.msr_port);
  core::send_eoi(cpu);
  cpu.chain(st.prev_serial, regs);
}

}  // namespace zib::line
