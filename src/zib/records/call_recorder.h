// CallRecorder: the call-record task, which turns each received number into one 68-byte entry of
// zib.log with the DOS date and time and the caller's name from the phone book.
//
// It runs from run_pending_record (timer tick with InDOS clear, or DOS idle), after the end of
// interrupt and with interrupts enabled, so further ticks and the serial line are served while it
// works, and from the open window while it waits for a key, between two of the window's own DOS
// calls, so that a call is logged within a second even under a window that waits at the DOS
// prompt with InDOS set. Both ask start_record_task. It never runs twice at once
// (program/dispatch.h): a number received meanwhile waits in the queue, and this task takes it before
// it ends. The received number is brought into the entry by exchanging
// number_buffer with work_buffer, whose first bytes are entry bytes 20 onward; the second exchange gives
// work_buffer back to the window exactly as it was.
//
// While the window is open the task works on the window's shared handles, and it can run between
// any two DOS calls of a window operation. It keeps every such operation whole: it puts each
// shared handle's file position back where it found it before it returns, and it leaves record_pos
// alone, handing the caller's record over in caller_record_pos for the window's next redraw.
//
// Every entry starts on an entry boundary: a torn last entry is completed before the next one is
// appended (write_entry). Each entry written raises log_appended for the open window's view.
//
// An entry that DOS could not take (no free handle, disk full) is kept in unwritten_entries and
// written before any later one: with the next call, or by the task itself, which keeps its request
// (number_pending) raised and tries again about once a second. A write that DOS takes only in part
// is cut off again, so the log stays a whole number of entries. Calls that come while the keep is
// full are counted, and the count goes into the log as one marked entry (formats.h) right after
// the kept entries, as soon as the log takes them: no call vanishes without a trace.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::records {

// The two ASCII digits of a value from 0 to 99, tens first.
constexpr std::array<std::uint8_t, 2> two_digits(std::uint8_t value) {
  return {static_cast<std::uint8_t>('0' + value / 10), static_cast<std::uint8_t>('0' + value % 10)};
}
static_assert(two_digits(7)[0] == '0' && two_digits(7)[1] == '7');
static_assert(two_digits(95)[0] == '9' && two_digits(95)[1] == '5');

// Exchanges the contents of work_buffer and number_buffer.
void exchange_buffers(core::ResidentState& state);

// Writes the DOS date and time into log_entry bytes 0 to 19: " dd-Mmm-yy hh:mm:ss ".
void stamp_log_entry(pc::Cpu& cpu, core::ResidentState& state);
// The same into another entry.
void stamp_entry(pc::Cpu& cpu, const core::ResidentState& state, std::span<std::uint8_t> entry);

// Appends log_entry to zib.log after any entries kept from earlier. False when it could not be
// written and has been kept (or, with the keep full, lost).
bool append_log_entry(pc::Cpu& cpu, core::ResidentState& state);

// Ticks between two attempts at writing kept entries when no new call comes.
inline constexpr std::uint16_t kRetryTicks = 18;

// The call-record task: one pass per received number waiting in the number queue, oldest first,
// each taken into number_buffer; then the count of numbers the full queue refused, and another
// attempt at entries kept from earlier.
void record_call(pc::Cpu& cpu, core::ResidentState& state);

// Whether the task may start now (one task at a time, program/dispatch.h): a number is pending, the
// task is not running already, and no hardware interrupt is in service but `own_irqs`, the
// in-service bits of the interrupt the check runs in (IRQ 0 for a tick; none for the idle call and
// for the window, whose interrupt was acknowledged when it opened). Reads the PIC only when a
// number is pending, so a tick with nothing to do stays a few comparisons.
bool record_task_may_start(pc::Cpu& cpu, const core::ResidentState& state, std::uint8_t own_irqs);

// Starts the task where record_task_may_start allows it. Entered with interrupts disabled: the
// request is cleared and record_task_running set before `enable` lets interrupts in (the dispatch
// sends its early end-of-interrupt there), then `task` (record_call, or a test's recorder) runs to
// its end inside the caller's interrupt. Gives whether it ran.
bool start_record_task(pc::Cpu& cpu, core::ResidentState& state, std::uint8_t own_irqs,
                       void (*enable)(pc::Cpu&), void (*task)(pc::Cpu&, core::ResidentState&) = record_call);

}  // namespace zib::records
