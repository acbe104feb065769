// What happened on the line, in order: the record tests read and trace writers turn into signals.
//
// Every event has the virtual time at which it happened, its kind and one integer whose meaning
// depends on the kind (listed beside each kind). Events are appended as they happen, so the
// timeline is in time order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/clock.h"

namespace zib::phone {

enum class ToneKind : std::uint8_t { dial, busy, ringback, voice };

enum class EventKind : std::uint8_t {
  loop_closed,       // the exchange sees the line looped (after its 10 ms debounce)
  loop_opened,       // ... and open again
  handset_lifted,    // the telephone set goes off hook
  handset_replaced,  // ... and on hook
  call_placed,       // an incoming call arrives; value: 1 if the line was free, 0 if refused busy
  ring_on,           // ringing current on; value: ring number from 1
  ring_off,          // ringing current off; value: ring number
  call_answered,     // the line was looped while the call rang
  caller_gave_up,    // the caller stopped after the set number of rings
  caller_hung_up,    // the caller (or the far party of an outgoing call) cleared
  request_heard,     // the exchange heard the 500 Hz request burst (time = end of the burst)
  symbol_sent,       // an MF symbol starts; value: its character '0'-'9', 'C' or 'D'
  round_ended,       // the symbols stop (the round is over, cut by a new request or a hang-up);
                     // value: how many were sent
  tone_on,           // value: ToneKind
  tone_off,          // value: ToneKind
  pulse,             // one loop-disconnect pulse counted; value: pulses of the digit so far
  digit_received,    // value: the digit 0-9
  number_complete,   // the dialled number is complete; value: how many digits it has
  far_answered,      // the called party answered an outgoing call
  call_cleared,      // the line was open longer than a pulse: the call is over
};

struct Event {
  pc::Ticks time = 0;
  EventKind kind{};
  int value = 0;

  bool operator==(const Event&) const = default;
};

using Timeline = std::vector<Event>;

std::string_view to_string(EventKind k);
std::string_view to_string(ToneKind k);

}  // namespace zib::phone
