// The runner's telephone commands: the caller, the telephone set beside ZIB and what dialled
// numbers give.
#include <stdexcept>

#include "app/runner/scenario.h"

namespace zib::app::runner {

namespace {

using phone::DialBehaviour;
using phone::IncomingCall;
using Value = const std::string&;
using Context = const Scenario&;

// Counts a call can have: a caller gives up after some dozen rings, an exchange sends a few frames.
constexpr int kMostRings = 1000;
constexpr int kMostFrames = 100;

constexpr Option<IncomingCall> kCallOptions[] = {
    {"category",
     [](IncomingCall& c, Value v, Context) {
       if (v.size() != 1) throw ScriptError{"the category is one digit"};
       c.category = v[0];
     }},
    {"rings", [](IncomingCall& c, Value v, Context) { c.rings = parse_count(v, kMostRings); }},
    {"start",
     [](IncomingCall& c, Value v, Context) {
       std::string m = lower(v);
       if (m != "answer" && m != "request") throw ScriptError{"start answer or start request"};
       c.start = m == "answer" ? phone::StartMode::at_answer : phone::StartMode::on_request;
     }},
    {"frames", [](IncomingCall& c, Value v, Context) { c.frames_per_request = parse_count(v, kMostFrames); }},
    {"wait", [](IncomingCall& c, Value v, Context) { c.request_wait = parse_time(v); }},
    {"delay",
     [](IncomingCall& c, Value v, Context) {
       c.send_delay = parse_time(v);
       c.send_delay_spread = 0;  // a delay given is the delay of every round
     }},
    {"level", [](IncomingCall& c, Value v, Context) { c.level_dbm0 = parse_signed(v); }},
    {"snr", [](IncomingCall& c, Value v, Context) { c.snr_db = parse_signed(v); }},
    {"error",
     [](IncomingCall& c, Value v, Context) {
       c.frequency_error = parse_signed(v) / 100;
       c.frequency_spread = 0;  // an error given is the error of every tone
     }},
    {"twist", [](IncomingCall& c, Value v, Context) { c.twist_db = parse_signed(v); }},
    {"ring-on", [](IncomingCall& c, Value v, Context) { c.ring_on = parse_time(v); }},
    {"ring-off", [](IncomingCall& c, Value v, Context) { c.ring_off = parse_time(v); }},
    {"talk", [](IncomingCall& c, Value v, Context) { c.talk = parse_time(v); }},
    {"voice", [](IncomingCall& c, Value v, Context r) { c.voice = r.recording(v); }},
};

// "call audio FILE": the recording is the caller's side from the answer on, number and all; the
// exchange sends no number of its own.
void call(Scenario& r, const Step& s) {
  IncomingCall c;
  std::size_t options_from = 2;
  if (lower(s.words[1]) == "audio") {
    if (s.words.size() < 3) throw ScriptError{"call audio FILE"};
    c.start = phone::StartMode::at_answer;
    c.frames_per_request = 0;
    c.send_delay = 0;
    c.send_delay_spread = 0;
    c.request_wait = 0;
    c.voice = r.recording(s.words[2]);
    options_from = 3;
  } else {
    c.number = s.words[1];
  }
  read_options(s, options_from, options_from == 3 ? "call audio FILE" : "call NUMBER", kCallOptions, c, r);
  bool placed = false;
  try {
    placed = r.line().place_call(c);
  } catch (const std::invalid_argument& e) {
    throw ScriptError{e.what()};
  }
  // A call that never rang fails the run like an expectation: the script meant it to ring.
  r.check(s, placed, "call " + c.number, "the line free to ring", "the line busy: call refused");
}

void handset(Scenario& r, const Step& s) {
  std::string v = lower(s.words[1]);
  if (v == "lift")
    r.line().lift_handset();
  else if (v == "replace")
    r.line().replace_handset();
  else
    throw ScriptError{"handset lift or handset replace"};
}

void hang_up(Scenario& r, const Step&) {
  r.line().hang_up_caller();
}

struct DialOutcome {
  std::string_view name;
  phone::Outcome outcome;
};
constexpr DialOutcome kOutcomes[] = {
    {"busy", phone::Outcome::busy},
    {"ringback", phone::Outcome::ringback},
    {"silence", phone::Outcome::silence},
    {"dialtone", phone::Outcome::dial_tone},  // a prefix: the digits after it go into the same number
};

constexpr Option<DialBehaviour> kNumberOptions[] = {
    {"on", [](DialBehaviour& b, Value v, Context) { b.busy_on = b.ringback_on = parse_time(v); }},
    {"off", [](DialBehaviour& b, Value v, Context) { b.busy_off = b.ringback_off = parse_time(v); }},
    {"answer", [](DialBehaviour& b, Value v, Context) { b.answer_after_rings = parse_count(v, kMostRings); }},
    {"talk", [](DialBehaviour& b, Value v, Context) { b.talk = parse_time(v); }},
    {"voice", [](DialBehaviour& b, Value v, Context r) { b.voice = r.recording(v); }},
};

void number(Scenario& r, const Step& s) {
  DialBehaviour b;
  const auto* o = find_row(kOutcomes, lower(s.words[2]));
  if (!o)
    throw ScriptError{"number DIGITS " + row_names(kOutcomes, "|", "|") + ", not " + shown_word(s.words[2])};
  b.outcome = o->outcome;
  read_options(s, 3, "number DIGITS", kNumberOptions, b, r);
  try {
    if (s.words[1] == "*")
      r.line().set_unknown_number(b);
    else
      r.line().set_number(s.words[1], b);
  } catch (const std::invalid_argument& e) {
    throw ScriptError{e.what()};
  }
}

constexpr Command kCommands[] = {
    {"call", false, 1, 31, call},
    {"handset", false, 1, 1, handset},
    {"hangup", false, 0, 0, hang_up},
    {"number", false, 2, 12, number},
};

}  // namespace

std::span<const Command> telephone_commands() {
  return kCommands;
}

}  // namespace zib::app::runner
