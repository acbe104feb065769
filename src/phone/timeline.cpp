#include "phone/timeline.h"

namespace zib::phone {

std::string_view to_string(EventKind k) {
  switch (k) {
    case EventKind::loop_closed:
      return "loop_closed";
    case EventKind::loop_opened:
      return "loop_opened";
    case EventKind::handset_lifted:
      return "handset_lifted";
    case EventKind::handset_replaced:
      return "handset_replaced";
    case EventKind::call_placed:
      return "call_placed";
    case EventKind::ring_on:
      return "ring_on";
    case EventKind::ring_off:
      return "ring_off";
    case EventKind::call_answered:
      return "call_answered";
    case EventKind::caller_gave_up:
      return "caller_gave_up";
    case EventKind::caller_hung_up:
      return "caller_hung_up";
    case EventKind::request_heard:
      return "request_heard";
    case EventKind::symbol_sent:
      return "symbol_sent";
    case EventKind::round_ended:
      return "round_ended";
    case EventKind::tone_on:
      return "tone_on";
    case EventKind::tone_off:
      return "tone_off";
    case EventKind::pulse:
      return "pulse";
    case EventKind::digit_received:
      return "digit_received";
    case EventKind::number_complete:
      return "number_complete";
    case EventKind::far_answered:
      return "far_answered";
    case EventKind::call_cleared:
      return "call_cleared";
  }
  return "?";
}

std::string_view to_string(ToneKind k) {
  switch (k) {
    case ToneKind::dial:
      return "dial";
    case ToneKind::busy:
      return "busy";
    case ToneKind::ringback:
      return "ringback";
    case ToneKind::voice:
      return "voice";
  }
  return "?";
}

}  // namespace zib::phone
