// The telephone exchange at the other end of the line: a state machine driven by the line's loop.
//
// It sees the loop through a 10 ms debounce, so the instant breaks of a modem-control rewrite and
// the loop flicker of RTS switched without DTR never reach it. A break of up to 200 ms is a dial
// pulse; a line open longer than that has hung up and ends the call.
//
// Incoming calls: the exchange rings with the call's cadence until the line is looped (the ring is
// tripped and the call answered) or the caller gives up. After the answer it sends the caller's
// number in rounds of back-to-back frames of two-of-six MF symbols, each frame being the frame
// boundary symbol C, the category and the digits last first, a symbol equal to the one sent right
// after it replaced by the repetition symbol D. The number sender is a real one: its symbols are
// 40 ms by its clock, which holds them within +-2 ms, so each call's symbol length is drawn in
// 38 to 42 ms, with no gap between symbols; its six oscillators are those of the R1 register
// code's frequencies (ITU-T Q.320, 700 to 1700 Hz in steps of 200 Hz), each within the +-1.5 % of
// nominal that the R1 sender (Q.322) allows, drawn per call. Q.322's sending level, -7 dBm0 per
// frequency, is for inter-register trunks at their zero relative level; this sender works toward
// a subscriber, and its level stays at -10 dBm0 per tone. All of it reaches the line's end through
// the subscriber's loop. A round starts by itself at the answer or only
// when the exchange hears the 500 Hz request burst on the line; every request heard while the
// number is still on offer starts a new round after the burst. When no request has come for the
// call's wait after the answer or the last round, the caller is put through and talks (voice-like
// sound or a recording) until it hangs up.
//
// Outgoing calls: a looped idle line gets dial tone, which stops at the first pulse; pulses are
// counted into digits (10 pulses = 0), a make of 200 ms ending a digit. The number is complete when
// it equals one the scenario has set, or 4 s after its last digit; then the exchange gives what was
// set for it: busy tone, ring-back tone with an answer after some rings or none, or silence.
//
// Call-progress tones are one frequency, 400 Hz by default: ZIB decides tone or no tone from 20
// one-bit samples spanning 4.87 ms, and a 400 Hz tone fills that window with two whole periods, so
// all but a fraction of a percent of the measurements see it; a 425 Hz tone leaves part of a
// period over whose position decides, and about a quarter of the measurements miss it.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/cpu.h"
#include "pc/scheduler.h"
#include "phone/audio.h"
#include "phone/line_adapter.h"
#include "phone/timeline.h"

namespace zib::phone {

enum class StartMode { at_answer, on_request };

struct IncomingCall {
  std::string number = "2334567";  // digits, sent last first
  char category = '1';             // a digit
  int rings = 10;                  // the caller gives up after this many unanswered rings; 0 never
  pc::Ticks ring_on = pc::seconds(1);
  pc::Ticks ring_off = pc::seconds(4);
  StartMode start = StartMode::on_request;
  int frames_per_request = 2;
  // From the answer or the end of a request burst to the first symbol of a round: a real exchange
  // takes a few ms more or less each time, so each round's delay is drawn, seeded, within
  // send_delay +- send_delay_spread. A spread of 0 pins it.
  pc::Ticks send_delay = pc::milliseconds(40);
  pc::Ticks send_delay_spread = pc::milliseconds(3);
  pc::Ticks request_wait = pc::seconds(3);  // listening for a request before putting through
  // Each call's symbols last symbol +- symbol_spread, drawn once for the call; a spread of 0 pins it.
  pc::Ticks symbol = pc::milliseconds(40);
  pc::Ticks symbol_spread = pc::milliseconds(2);
  double level_dbm0 = -10;  // of the lower tone of each pair, as sent
  double twist_db = 0;      // level of the higher tone minus that of the lower, as sent
  // Each of the six frequencies is sent (1 + frequency_error + e) times nominal, with e drawn per
  // call and frequency within +-frequency_spread; a spread of 0 sends them all frequency_error off.
  double frequency_error = 0;
  double frequency_spread = 0.015;
  // Noise for the whole call, below the power of a symbol as it reaches the line's end (the two
  // tones as sent, less the loop's mean loss over the six frequencies).
  std::optional<double> snr_db;
  std::shared_ptr<const Recording> voice;  // the caller's speech; voice-like sound when empty
  double voice_level_dbm0 = -15;
  pc::Ticks talk = 0;  // the caller hangs up this long after being put through; 0: only when told
};

// dial_tone: a prefix such as a private branch exchange's "9 for an outside line"; dial tone comes
// again and the digits after it go on counting into the same number.
enum class Outcome { busy, ringback, silence, dial_tone };

// What dialling a number gives.
struct DialBehaviour {
  Outcome outcome = Outcome::ringback;
  int answer_after_rings = 0;  // ring-back cycles before the called party answers; 0: never
  pc::Ticks busy_on = pc::milliseconds(440), busy_off = pc::milliseconds(440);
  pc::Ticks ringback_on = pc::seconds(1), ringback_off = pc::seconds(4);
  std::shared_ptr<const Recording> voice;  // the called party's speech
  double voice_level_dbm0 = -15;
  pc::Ticks talk = 0;  // the called party hangs up this long after answering; 0: never
};

struct ExchangeSettings {
  double tone_hz = 400;
  double tone_level_dbm0 = -10;
  pc::Ticks digit_timeout = pc::seconds(4);
  DialBehaviour unknown_number;  // for numbers not set
  bool dial_tone = true;         // false: a looped line gets no dial tone (an exchange out of order)
};

class Exchange {
 public:
  enum class State {
    idle,       // line free
    ringing,    // an incoming call rings
    incoming,   // an incoming call is answered
    dial_tone,  // looped, no digit yet
    dialling,   // pulses are coming
    progress,   // the number is complete: busy, ring-back or silence
    outgoing,   // the called party answered
    cleared,    // the other side hung up; busy tone until the line is let go
  };

  // What a telephone line can have, checked for every call and every number set: a ring or tone
  // burst of at least 10 ms (a real one is a tenth of a second or more) and at most a minute, a
  // pause of none (a steady ring or tone) or as much, and waits, delays and talk of at most a day.
  // They keep the exchange's events a few hundred a second at most and no sum of times near wrapping.
  static constexpr pc::Ticks kShortestBurst = pc::milliseconds(10);
  static constexpr pc::Ticks kLongestBurst = pc::seconds(60);
  static constexpr pc::Ticks kLongestWait = pc::seconds(24 * 3600);

  static constexpr pc::Ticks kDebounce = pc::milliseconds(10);
  static constexpr pc::Ticks kLongestBreak = pc::milliseconds(200);
  static constexpr pc::Ticks kDigitGap = pc::milliseconds(200);

  Exchange(const pc::Cpu& cpu, pc::Scheduler& sched, LineAdapter& adapter, LineAudio& audio,
           Timeline& timeline, std::uint64_t seed);

  ExchangeSettings& settings() { return settings_; }

  // An incoming call arrives now. Refused (false) while the line is not free; a number or category
  // that is not made of digits, or a time out of the bounds above, throws std::invalid_argument.
  bool place_call(const IncomingCall& call);
  // The caller, or the called party of an outgoing call, hangs up.
  void hang_up_caller();

  // What dialling `digits` gives; throws std::invalid_argument for digits that are not digits or
  // a cadence or talk out of the bounds above.
  void set_number(const std::string& digits, const DialBehaviour& what);
  // `digits` is a number not set again, whatever it was set to.
  void forget_number(const std::string& digits) { numbers_.erase(digits); }
  // The same for every number not set.
  void set_unknown_number(const DialBehaviour& what);
  // The digits of every outgoing call so far, one string per call, the latest last.
  const std::vector<std::string>& dialled() const { return dialled_; }
  // The digits counted so far on the outgoing call in progress ("" before its first digit or when
  // there is none), and what its number gets once complete.
  std::string call_digits() const;
  Outcome progress_outcome() const { return behaviour_.outcome; }

  // The line's loop (adapter or telephone set) as it stands now.
  void raw_loop_changed(bool looped);
  // ZIB's transmit current stepped: the request-burst listener hears the line.
  void transmit_step(pc::Ticks when);

  State state() const { return state_; }
  bool looped() const { return loop_; }

  // The frame of MF symbols for a number and category, with the repetition rule applied.
  static std::string frame(const std::string& number, char category);

 private:
  class CadencedTone {
   public:
    explicit CadencedTone(Exchange& ex) : ex_(ex), timer_(ex.sched_) {}
    void start(ToneKind kind, pc::Ticks on, pc::Ticks off);
    void stop();

   private:
    void burst();
    Exchange& ex_;
    pc::Timer timer_;
    ToneKind kind_{};
    pc::Ticks on_ = 0, off_ = 0;
    bool running_ = false, sounding_ = false;
    std::size_t segment_ = 0;
  };

  pc::Ticks now() const { return cpu_.now(); }
  void log(EventKind k, int value = 0) { timeline_.push_back({now(), k, value}); }
  void commit_loop(bool looped);
  void ring(int n);
  void answer();
  void arm_wait(pc::Ticks from);
  void start_round(pc::Ticks at);
  void send_symbol(std::size_t i);
  void cut_round();
  void put_through();
  void digit_done();
  void number_complete();
  void far_answer();
  void end_call();
  void stop_everything();
  std::size_t add_voice(const std::shared_ptr<const Recording>& rec, double level_dbm0);
  void end_call_audio();
  void request_run_over();
  void request_burst_ended();
  pc::Ticks round_delay();
  double sent_hz(double nominal_hz) const;

  const pc::Cpu& cpu_;
  pc::Scheduler& sched_;
  LineAdapter& adapter_;
  LineAudio& audio_;
  Timeline& timeline_;
  std::uint64_t seed_;
  ExchangeSettings settings_;
  std::map<std::string, DialBehaviour> numbers_;
  std::vector<std::string> dialled_;

  State state_ = State::idle;
  bool raw_loop_ = false, loop_ = false;
  pc::Timer debounce_, break_timer_, digit_timer_, ring_timer_, wait_timer_, symbol_timer_, talk_timer_,
      request_timer_, answer_timer_;
  CadencedTone tone_;

  IncomingCall call_;
  std::uint64_t call_number_ = 0;
  int ring_count_ = 0;
  bool number_on_offer_ = false;
  std::string round_;
  pc::Ticks round_start_ = 0;
  std::size_t round_sent_ = 0;
  std::uint64_t symbols_sent_ = 0;
  std::uint64_t delays_drawn_ = 0;
  pc::Ticks symbol_length_ = 0;          // this call's, drawn at the answer
  std::array<double, 6> tone_errors_{};  // this call's, for 700 to 1700 Hz
  std::optional<std::size_t> noise_segment_, symbol_segment_, voice_segment_;

  int pulses_ = 0;
  bool in_break_ = false;
  bool new_call_ = false;
  DialBehaviour behaviour_;

  pc::Ticks last_step_ = 0;
  int steps_in_run_ = 0;
};

}  // namespace zib::phone
