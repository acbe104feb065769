#include "zib/program/dispatch.h"

#include "zib/core/interrupt_flag.h"
#include "zib/dialer/pulse_dialer.h"
#include "zib/line/line_hold.h"
#include "zib/records/call_recorder.h"
#include "zib/window/activation.h"

namespace zib::program {

const TickRoutines kTickRoutines{dialer::dial_step, records::record_call, window::run_window,
                                 line::hold_tick};

namespace {
bool dos_busy(pc::Cpu& cpu, const core::ResidentState& state) {
  return cpu.memory().read8(state.indos_ptr.segment, state.indos_ptr.offset) != 0;
}

// A deferred task runs after an early end-of-interrupt, with interrupts enabled.
void eoi_and_enable(pc::Cpu& cpu) {
  core::send_eoi(cpu);
  cpu.sti();
}
}  // namespace

void run_pending_record(pc::Cpu& cpu, core::ResidentState& state, const TickRoutines& run,
                        std::uint8_t own_irqs) {
  // A number queued after the task's last look at the queue raises number_pending again: a later
  // tick or idle call takes it.
  records::start_record_task(cpu, state, own_irqs, eoi_and_enable, run.record_call);
}

void open_window(pc::Cpu& cpu, core::ResidentState& state, const TickRoutines& run, std::uint8_t own_irqs) {
  if (!window::window_may_open(cpu, state, own_irqs)) return;
  state.window_state = core::WindowState::open;
  eoi_and_enable(cpu);
  run.run_window(cpu, state);
}

void timer_hook(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& r, const TickRoutines& run) {
  // A deferred task leaves interrupts enabled; the rest of the hook runs as it would have without it.
  core::SavedInterruptFlag entry_flag(cpu);
  if (state.dial_state != core::DialState::idle) run.dial_step(cpu, state);
  if (!dos_busy(cpu, state)) {
    run_pending_record(cpu, state, run, core::pic::kTimerIrq);
    open_window(cpu, state, run, core::pic::kTimerIrq);
    // After a task the rest of the tick runs with interrupts disabled again, as every other tick
    // does: the hold step and the ring-gap count are never entered twice at once.
    entry_flag.restore();
  }
  // Read again: a dial that ended in this tick's step counts as ended.
  if (state.dial_state == core::DialState::idle && state.line_held != 0) run.hold_tick(cpu, state);
  // Every tick, without exception; from 0 the byte wraps to 255, so an idle line clears the count
  // once every 256 ticks.
  state.ring_gap_ticks = static_cast<std::uint8_t>(state.ring_gap_ticks - 1);
  if (state.ring_gap_ticks == 0) state.ring_edge_count = 0;
  cpu.chain(state.prev_timer, r);
}

void idle_hook(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& r, const TickRoutines& run) {
  core::SavedInterruptFlag entry_flag(cpu);
  // No InDOS test: DOS calls INT 28h only where its file functions may be used.
  run_pending_record(cpu, state, run);
  open_window(cpu, state, run);
  entry_flag.restore();
  cpu.chain(state.prev_idle, r);
}

void multiplex_hook(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& r) {
  if (r.ax == kMultitaskerBegin)
    state.multitasker_active = 1;
  else if (r.ax == kMultitaskerEnd)
    state.multitasker_active = 0;
  cpu.chain(state.prev_multiplex, r);
}

}  // namespace zib::program
