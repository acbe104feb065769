// The timer tick, DOS idle and multiplex hooks: where everything of ZIB that is counted in time or
// needs DOS is started.
//
// timer_hook runs in INT 08h (IRQ 0) and is entered with interrupts disabled; idle_hook runs in
// INT 28h, which DOS issues while it waits for console input; multiplex_hook runs in INT 2Fh. All
// three end by passing the call on to the handler they replaced, with the caller's registers.
//
// The two deferred tasks (the call record, the window) call DOS, so they never start inside the
// hardware interrupt that asked for them: the asking side raises number_pending or window_state,
// and the first tick with InDOS clear, or the first idle call, starts the task. The task runs to its
// end inside that interrupt, after an early end-of-interrupt and with interrupts enabled, so ticks,
// keys and line events go on being served; ticks then nest inside it. What keeps a task from
// starting twice is the state change made before interrupts are enabled.
//
// One task at a time: neither task starts inside a running call-record task, nor inside another
// hardware interrupt that is still in service (a tick nested in the BIOS keyboard handler, say),
// which ZIB reads from the 8259's in-service register through OCW3. The tick's own IRQ 0 does not
// count. A request that cannot start stays raised for a later tick or idle call. Each task's start
// check lives beside the task (records::record_task_may_start, window::window_may_open), so that
// the window asks the same check. The call-record task does start under the open window: a tick
// nested in the window's key loop records the call while the window stays open when InDOS is clear,
// and the window itself runs the task while it waits for a key, between two of its own DOS calls,
// so that no call waits for the window to close under a window opened at the DOS prompt either (the
// window never opens twice, since it is open while window_state is 2).
#pragma once

#include "pc/cpu.h"
#include "zib/core/resident_state.h"
#include "zib/core/send_eoi.h"

namespace zib::program {

// The routines the dispatch starts, owned by the line, records, window and dialer modules.
struct TickRoutines {
  using Routine = void (*)(pc::Cpu&, core::ResidentState&);
  Routine dial_step;
  Routine record_call;
  Routine run_window;
  Routine hold_tick;
};
extern const TickRoutines kTickRoutines;

void timer_hook(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& r,
                const TickRoutines& run = kTickRoutines);
void idle_hook(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& r,
               const TickRoutines& run = kTickRoutines);
void multiplex_hook(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& r);

// The deferred-task checks shared by the timer and idle hooks. `own_irqs` are the in-service bits
// of the interrupt the check runs in (IRQ 0 for the tick, none for the idle call).
void run_pending_record(pc::Cpu& cpu, core::ResidentState& state, const TickRoutines& run = kTickRoutines,
                        std::uint8_t own_irqs = 0);
void open_window(pc::Cpu& cpu, core::ResidentState& state, const TickRoutines& run = kTickRoutines,
                 std::uint8_t own_irqs = 0);

// The multitasker announcements watched by multiplex_hook.
inline constexpr std::uint16_t kMultitaskerBegin = 0xDE02;
inline constexpr std::uint16_t kMultitaskerEnd = 0xDE03;

}  // namespace zib::program
