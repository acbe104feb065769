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
bool dos_busy(pc::Cpu& cpu, const core::ResidentState& s) {
  return cpu.memory().read8(s.indos_ptr.segment, s.indos_ptr.offset) != 0;
}

// A deferred task runs after an early end-of-interrupt, with interrupts enabled.
void eoi_and_enable(pc::Cpu& cpu) {
  core::send_eoi(cpu);
  cpu.sti();
}
}  // namespace

void run_pending_record(pc::Cpu& cpu, core::ResidentState& s, const TickRoutines& run,
                        std::uint8_t own_irqs) {
  // A number queued after the task's last look at the queue raises number_pending again: a later
  // tick or idle call takes it.
  records::start_record_task(cpu, s, own_irqs, eoi_and_enable, run.record_call);
}

void open_window(pc::Cpu& cpu, core::ResidentState& s, const TickRoutines& run, std::uint8_t own_irqs) {
  if (!window::window_may_open(cpu, s, own_irqs)) return;
  s.window_state = core::WindowState::open;
  eoi_and_enable(cpu);
  run.run_window(cpu, s);
}

void timer_hook(pc::Cpu& cpu, core::ResidentState& s, pc::Registers& r, const TickRoutines& run) {
  // A deferred task leaves interrupts enabled; the rest of the hook runs as it would have without it.
  core::SavedInterruptFlag entry_flag(cpu);
  if (s.dial_state != core::DialState::idle) run.dial_step(cpu, s);
  if (!dos_busy(cpu, s)) {
    run_pending_record(cpu, s, run, core::pic::kTimerIrq);
    open_window(cpu, s, run, core::pic::kTimerIrq);
    // After a task the rest of the tick runs with interrupts disabled again, as every other tick
    // does: the hold step and the ring-gap count are never entered twice at once.
    entry_flag.restore();
  }
  // Read again: a dial that ended in this tick's step counts as ended.
  if (s.dial_state == core::DialState::idle && s.line_held != 0) run.hold_tick(cpu, s);
  // Every tick, without exception; from 0 the byte wraps to 255, so an idle line clears the count
  // once every 256 ticks.
  s.ring_gap_ticks = static_cast<std::uint8_t>(s.ring_gap_ticks - 1);
  if (s.ring_gap_ticks == 0) s.ring_edge_count = 0;
  cpu.chain(s.prev_timer, r);
}

void idle_hook(pc::Cpu& cpu, core::ResidentState& s, pc::Registers& r, const TickRoutines& run) {
  core::SavedInterruptFlag entry_flag(cpu);
  // No InDOS test: DOS calls INT 28h only where its file functions may be used.
  run_pending_record(cpu, s, run);
  open_window(cpu, s, run);
  entry_flag.restore();
  cpu.chain(s.prev_idle, r);
}

void multiplex_hook(pc::Cpu& cpu, core::ResidentState& s, pc::Registers& r) {
  if (r.ax == kMultitaskerBegin)
    s.multitasker_active = 1;
  else if (r.ax == kMultitaskerEnd)
    s.multitasker_active = 0;
  cpu.chain(s.prev_multiplex, r);
}

}  // namespace zib::program
