// The queue of received numbers between the serial-line interrupt and the call-record task.
//
// The line event handler pushes a copy of the receiver's `received_number` here; the call-record
// task takes the numbers out oldest first, each into `number_buffer` for its entry. Without it a
// second call received before the task ran would overwrite the first. `number_pending` keeps its role as the
// request flag of the deferred task: push_number raises it, the tick or idle dispatch clears it before the
// task starts, and the task then takes every waiting number with pop_number in a loop, so one run empties the
// queue (a number pushed meanwhile raises the flag again for the next run).
//
// The task runs within a second of a reception, from a tick, an idle call or the open window's wait
// for a key, unless DOS stays inside one call all the while (a long print to a slow printer): only
// then do numbers pile up. A slot keeps what a number's entry needs, its 8 characters (7 digits and a
// space, or "Unknown "), so the queue holds half an hour of calls a minute apart in 256 bytes. A number
// that comes while it is full is refused and counted; the call-record task puts the count into the
// log, as a "not kept" entry behind the numbers the queue held, so no call vanishes without a trace.
//
// The routines only move memory, so each is one indivisible step for the interrupt handlers that
// share the queue: no interrupt can come in the middle of a push, a pop or a take of the count.
#pragma once

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>

#include "zib/core/resident_state.h"

namespace zib::core {

static_assert(ResidentState::kQueuedNumberSize == std::tuple_size_v<decltype(ResidentState::failure_text)>);

// Appends a received number (50 bytes: the number, then spaces) and raises `number_pending`.
// A full queue keeps the numbers already waiting, in order, and refuses the new one, counting it
// (the count stops at its largest rather than wrap to none): false.
inline bool push_number(ResidentState& state,
                        std::span<const std::uint8_t, ResidentState::kBufferSize> number) {
  state.number_pending = 1;
  if (state.number_queue_count == ResidentState::kNumberQueueSize) {
    if (state.numbers_refused != 0xFFFF) ++state.numbers_refused;
    return false;
  }
  auto slot = (state.number_queue_first + state.number_queue_count) % ResidentState::kNumberQueueSize;
  std::copy_n(number.begin(), ResidentState::kQueuedNumberSize, state.number_queue[slot].begin());
  ++state.number_queue_count;
  return true;
}

// Takes the oldest waiting number into `out`, spaces after it; false when none is waiting.
inline bool pop_number(ResidentState& state, std::span<std::uint8_t, ResidentState::kBufferSize> out) {
  if (state.number_queue_count == 0) return false;
  const auto& slot = state.number_queue[state.number_queue_first];
  std::fill(std::copy(slot.begin(), slot.end(), out.begin()), out.end(), ' ');
  state.number_queue_first =
      static_cast<std::uint8_t>((state.number_queue_first + 1) % ResidentState::kNumberQueueSize);
  --state.number_queue_count;
  return true;
}

// Takes the count of numbers refused since the last take, which starts again from none.
inline std::uint16_t take_refused_count(ResidentState& state) {
  return std::exchange(state.numbers_refused, std::uint16_t{0});
}

}  // namespace zib::core
