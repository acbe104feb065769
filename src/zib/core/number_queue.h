// The queue of received numbers between the serial-line interrupt and the call-record task.
//
// The line event handler pushes a copy of the receiver's `received_number` here; the call-record
// task takes the numbers out oldest first, each into `number_buffer` for its entry. Without it a
// second call received before the task ran would overwrite the first. `number_pending` keeps its role as the
// request flag of the deferred task: push_number raises it, the tick or idle dispatch clears it before the
// task starts, and the task then takes every waiting number with pop_number in a loop, so one run empties the
// queue (a number pushed meanwhile raises the flag again for the next run).
//
// Both routines only move memory, so each is one indivisible step for the interrupt handlers that
// share the queue: no interrupt can come in the middle of a push or a pop.
#pragma once

#include <algorithm>
#include <span>

#include "zib/core/resident_state.h"

namespace zib::core {

// Appends a received number (50 bytes: the number, then spaces) and raises `number_pending`.
// A full queue keeps the numbers already waiting, in order, and refuses the new one: false.
inline bool push_number(ResidentState& st, std::span<const std::uint8_t, ResidentState::kBufferSize> number) {
  st.number_pending = 1;
  if (st.number_queue_count == ResidentState::kNumberQueueSize) return false;
  auto slot = (st.number_queue_first + st.number_queue_count) % ResidentState::kNumberQueueSize;
  std::copy(number.begin(), number.end(), st.number_queue[slot].begin());
  ++st.number_queue_count;
  return true;
}

// Takes the oldest waiting number into `out`; false when none is waiting.
inline bool pop_number(ResidentState& st, std::span<std::uint8_t, ResidentState::kBufferSize> out) {
  if (st.number_queue_count == 0) return false;
  const auto& slot = st.number_queue[st.number_queue_first];
  std::copy(slot.begin(), slot.end(), out.begin());
  st.number_queue_first =
      static_cast<std::uint8_t>((st.number_queue_first + 1) % ResidentState::kNumberQueueSize);
  --st.number_queue_count;
  return true;
}

}  // namespace zib::core
