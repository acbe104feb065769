#include "phone/exchange.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "phone/mf_code.h"

namespace zib::phone {

namespace {

const MfPair& pair_of(char c) {
  for (const MfPair& p : kMfPairs)
    if (p.symbol == c) return p;
  throw std::invalid_argument(std::string("no MF symbol for '") + c + "'");
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A free-running generator: the tone's phase at `start` is that of a sine started at time 0.
double running_phase(double hz, pc::Ticks start) {
  double cycles = hz * pc::to_seconds(start);
  return 2 * std::numbers::pi * (cycles - std::floor(cycles));
}

// Ring-back answered half-way through the pause after the n-th burst.
pc::Ticks answer_delay(const DialBehaviour& b) {
  auto n = static_cast<pc::Ticks>(b.answer_after_rings);
  return (n - 1) * (b.ringback_on + b.ringback_off) + b.ringback_on + b.ringback_off / 2;
}

constexpr double kRequestHalfPeriodMin = 0.8e-3, kRequestHalfPeriodMax = 1.25e-3;  // 500 Hz +-20 %
constexpr int kRequestHalfPeriods = 40;                                            // 40 ms of the tone: heard
constexpr pc::Ticks kRequestEndGap = pc::milliseconds(2);

void check_burst(pc::Ticks on, pc::Ticks off, const char* what) {
  if (on < Exchange::kShortestBurst || on > Exchange::kLongestBurst)
    throw std::invalid_argument(std::string(what) + " must last from 10 ms to 60 s");
  if (off != 0 && (off < Exchange::kShortestBurst || off > Exchange::kLongestBurst))
    throw std::invalid_argument(std::string(what) + "'s pause must be 0 or from 10 ms to 60 s");
}

void check_wait(pc::Ticks t, const char* what) {
  if (t > Exchange::kLongestWait) throw std::invalid_argument(std::string(what) + " must be at most a day");
}

}  // namespace

std::string Exchange::frame(const std::string& number, char category) {
  if (number.empty()) throw std::invalid_argument("caller's number is empty");
  for (char c : number)
    if (!is_digit(c)) throw std::invalid_argument("caller's number must be digits");
  if (!is_digit(category)) throw std::invalid_argument("category must be a digit");

  std::string f = "C";
  f += category;
  f.append(number.rbegin(), number.rend());
  // From the end: the symbol after the last digit is the next frame's C, which no digit equals.
  for (std::size_t i = f.size() - 1; i-- > 1;)
    if (f[i] == f[i + 1]) f[i] = 'D';
  return f;
}

Exchange::Exchange(const pc::Cpu& cpu, pc::Scheduler& sched, LineAdapter& adapter, LineAudio& audio,
                   Timeline& timeline, std::uint64_t seed)
    : cpu_(cpu),
      sched_(sched),
      adapter_(adapter),
      audio_(audio),
      timeline_(timeline),
      seed_(seed),
      debounce_(sched),
      break_timer_(sched),
      digit_timer_(sched),
      ring_timer_(sched),
      wait_timer_(sched),
      symbol_timer_(sched),
      talk_timer_(sched),
      request_timer_(sched),
      answer_timer_(sched),
      tone_(*this) {}

// --- Loop

void Exchange::raw_loop_changed(bool looped) {
  raw_loop_ = looped;
  if (looped == loop_) {
    debounce_.cancel();
    return;
  }
  debounce_.at(now() + kDebounce, [this, looped] { commit_loop(looped); });
}

void Exchange::commit_loop(bool looped) {
  loop_ = looped;
  if (looped) {
    log(EventKind::loop_closed);
    break_timer_.cancel();
    bool was_break = in_break_;
    in_break_ = false;
    switch (state_) {
      case State::idle:
        state_ = State::dial_tone;
        new_call_ = true;
        if (settings_.dial_tone) tone_.start(ToneKind::dial, 0, 0);
        break;
      case State::ringing:
        answer();
        break;
      case State::dialling:
        if (was_break) {
          ++pulses_;
          log(EventKind::pulse, pulses_);
          digit_timer_.at(now() + kDigitGap, [this] { digit_done(); });
        }
        break;
      default:
        break;
    }
    return;
  }

  log(EventKind::loop_opened);
  in_break_ = true;
  switch (state_) {
    case State::idle:
    case State::ringing:
      return;
    case State::dial_tone:
      tone_.stop();
      state_ = State::dialling;
      [[fallthrough]];
    case State::dialling:
      digit_timer_.cancel();
      [[fallthrough]];
    default:
      break_timer_.at(now() + kLongestBreak, [this] { end_call(); });
  }
}

// --- Incoming calls

bool Exchange::place_call(const IncomingCall& call) {
  frame(call.number, call.category);  // throws on a number or category that is not digits
  if (call.frames_per_request < 0) throw std::invalid_argument("frames per request must not be negative");
  if (call.symbol == 0) throw std::invalid_argument("symbol length must not be zero");
  if (call.symbol_spread >= call.symbol)
    throw std::invalid_argument("the symbol's spread must be shorter than the symbol");
  if (!(call.frequency_spread >= 0 && call.frequency_spread < 0.5))
    throw std::invalid_argument("the frequency spread must be from 0 to 50 %");
  if (call.send_delay_spread > call.send_delay)
    throw std::invalid_argument("the delay's spread must not exceed the delay");
  // Rings of no length with no pause between them would all fall on one instant, without end.
  if (call.ring_on == 0) throw std::invalid_argument("ringing needs a ring length");
  check_burst(call.ring_on, call.ring_off, "a ring");
  check_wait(call.request_wait, "the request wait");
  check_wait(call.send_delay, "the send delay");
  check_wait(call.talk, "the talk");
  bool free = state_ == State::idle && !raw_loop_;
  log(EventKind::call_placed, free ? 1 : 0);
  if (!free) return false;
  call_ = call;
  ++call_number_;
  state_ = State::ringing;
  ring(1);
  return true;
}

void Exchange::ring(int n) {
  ring_count_ = n;
  adapter_.set_ringing(true);
  log(EventKind::ring_on, n);
  ring_timer_.at(now() + call_.ring_on, [this, n] {
    adapter_.set_ringing(false);
    log(EventKind::ring_off, n);
    if (call_.rings > 0 && n >= call_.rings) {
      ring_timer_.at(now() + call_.ring_off, [this] {
        log(EventKind::caller_gave_up);
        state_ = State::idle;
      });
    } else {
      // With rings 0 a call rings until answered: the count stops at its largest, never wraps.
      ring_timer_.at(now() + call_.ring_off,
                     [this, n] { ring(n < std::numeric_limits<int>::max() ? n + 1 : n); });
    }
  });
}

void Exchange::answer() {
  ring_timer_.cancel();
  if (adapter_.ringing()) {
    adapter_.set_ringing(false);
    log(EventKind::ring_off, ring_count_);
  }
  log(EventKind::call_answered);
  state_ = State::incoming;
  number_on_offer_ = true;
  // The sender's clock and oscillators for this call.
  std::uint64_t draws = mix(seed_ ^ 0x53454E444552ull, call_number_);
  auto spread = static_cast<double>(call_.symbol_spread);
  symbol_length_ =
      call_.symbol - call_.symbol_spread + static_cast<pc::Ticks>(unit(draws, 0) * 2 * spread + 0.5);
  for (std::size_t k = 0; k < tone_errors_.size(); ++k)
    tone_errors_[k] = call_.frequency_spread * (2 * unit(draws, 1 + k) - 1);
  if (call_.snr_db) {
    double loop_gain = 0;
    for (double hz : kMfFrequencies)
      loop_gain += std::norm(audio_.loop().response(hz)) / kMfFrequencies.size();
    double lo = std::pow(10.0, call_.level_dbm0 / 10),
           hi = std::pow(10.0, (call_.level_dbm0 + call_.twist_db) / 10);
    double noise_dbm0 = 10 * std::log10((lo + hi) * loop_gain) - *call_.snr_db;
    noise_segment_ = audio_.add(
        {now(), kForever, Noise{mix(seed_ ^ 0x4E4F495345ull, call_number_), rms_amplitude(noise_dbm0)}});
  }
  if (call_.start == StartMode::at_answer) {
    start_round(now() + round_delay());
  } else {
    arm_wait(now());
  }
}

void Exchange::arm_wait(pc::Ticks from) {
  wait_timer_.at(from + call_.request_wait, [this] { put_through(); });
}

void Exchange::start_round(pc::Ticks at) {
  wait_timer_.cancel();
  symbol_timer_.cancel();
  cut_round();
  std::string f = frame(call_.number, call_.category);
  round_.clear();
  for (int i = 0; i < call_.frames_per_request; ++i) round_ += f;
  round_start_ = at;
  symbol_timer_.at(at, [this] { send_symbol(0); });
}

void Exchange::send_symbol(std::size_t i) {
  if (i == round_.size()) {
    symbol_segment_.reset();
    log(EventKind::round_ended, static_cast<int>(i));
    arm_wait(now());
    return;
  }
  const MfPair& p = pair_of(round_[i]);
  std::uint64_t phases = mix(seed_ ^ 0x4D46ull, call_number_);
  std::uint64_t k = symbols_sent_++;
  std::vector<Tone> tones{
      {sent_hz(p.low_hz), sine_peak(call_.level_dbm0), 2 * std::numbers::pi * unit(phases, 2 * k)},
      {sent_hz(p.high_hz), sine_peak(call_.level_dbm0 + call_.twist_db),
       2 * std::numbers::pi * unit(phases, 2 * k + 1)},
  };
  pc::Ticks end = round_start_ + (i + 1) * symbol_length_;
  symbol_segment_ = audio_.add({now(), end, std::move(tones)});
  round_sent_ = i + 1;
  log(EventKind::symbol_sent, round_[i]);
  symbol_timer_.at(end, [this, i] { send_symbol(i + 1); });
}

void Exchange::cut_round() {
  if (!symbol_segment_) return;
  audio_.end_segment(*symbol_segment_, now());
  symbol_segment_.reset();
  log(EventKind::round_ended, static_cast<int>(round_sent_));
}

void Exchange::transmit_step(pc::Ticks when) {
  double gap = pc::to_seconds(when - last_step_);
  last_step_ = when;
  if (steps_in_run_ > 0 && gap >= kRequestHalfPeriodMin && gap <= kRequestHalfPeriodMax) {
    ++steps_in_run_;
  } else {
    // Whatever ends the square wave (ZIB lets DTR go at once to listen) ends a burst heard so far.
    request_run_over();
    steps_in_run_ = 1;
  }
  // Armed or not (it fired for the run just over), the timer goes to the new run's end.
  request_timer_.at(when + kRequestEndGap, [this] { request_run_over(); });
}

void Exchange::request_run_over() {
  bool heard = steps_in_run_ - 1 >= kRequestHalfPeriods;
  steps_in_run_ = 0;
  if (heard) request_burst_ended();
}

void Exchange::request_burst_ended() {
  if (state_ != State::incoming || !number_on_offer_ || !loop_) return;
  log(EventKind::request_heard);
  start_round(now() + round_delay());
}

double Exchange::sent_hz(double nominal_hz) const {
  for (std::size_t k = 0; k < kMfFrequencies.size(); ++k)
    if (kMfFrequencies[k] == nominal_hz) return nominal_hz * (1 + call_.frequency_error + tone_errors_[k]);
  throw std::logic_error("not a frequency of the MF code");
}

pc::Ticks Exchange::round_delay() {
  if (call_.send_delay_spread == 0) return call_.send_delay;
  double u = unit(mix(seed_ ^ 0x44454C4159ull, call_number_), delays_drawn_++);
  auto spread = static_cast<double>(call_.send_delay_spread);
  return call_.send_delay - call_.send_delay_spread + static_cast<pc::Ticks>(u * 2 * spread);
}

void Exchange::put_through() {
  number_on_offer_ = false;
  voice_segment_ = add_voice(call_.voice, call_.voice_level_dbm0);
  log(EventKind::tone_on, static_cast<int>(ToneKind::voice));
  if (call_.talk > 0) talk_timer_.at(now() + call_.talk, [this] { hang_up_caller(); });
}

std::size_t Exchange::add_voice(const std::shared_ptr<const Recording>& rec, double level_dbm0) {
  Source src = Voice{mix(seed_ ^ 0x564F494345ull, call_number_), rms_amplitude(level_dbm0)};
  if (rec) src = Playback{rec, 1.0};
  return audio_.add({now(), kForever, std::move(src)});
}

void Exchange::hang_up_caller() {
  switch (state_) {
    case State::ringing:
      stop_everything();
      log(EventKind::caller_hung_up);
      state_ = State::idle;
      return;
    case State::incoming:
    case State::outgoing:
      stop_everything();
      log(EventKind::caller_hung_up);
      if (loop_) {
        state_ = State::cleared;
        DialBehaviour b;
        tone_.start(ToneKind::busy, b.busy_on, b.busy_off);
      } else {
        state_ = State::idle;
      }
      return;
    default:
      return;
  }
}

// --- Outgoing calls

namespace {

void check_behaviour(const DialBehaviour& what) {
  if (what.outcome == Outcome::ringback && (what.ringback_on == 0))
    throw std::invalid_argument("ring-back needs a burst length");
  if (what.outcome == Outcome::busy && what.busy_on == 0)
    throw std::invalid_argument("busy tone needs a burst length");
  if (what.outcome == Outcome::ringback)
    check_burst(what.ringback_on, what.ringback_off, "a ring-back burst");
  if (what.outcome == Outcome::busy) check_burst(what.busy_on, what.busy_off, "a busy burst");
  if (what.answer_after_rings > 1000) throw std::invalid_argument("the answer must come within 1000 rings");
  check_wait(what.talk, "the talk");
}

}  // namespace

void Exchange::set_number(const std::string& digits, const DialBehaviour& what) {
  if (digits.empty()) throw std::invalid_argument("number to set is empty");
  for (char c : digits)
    if (!is_digit(c)) throw std::invalid_argument("number to set must be digits");
  check_behaviour(what);
  numbers_[digits] = what;
}

void Exchange::set_unknown_number(const DialBehaviour& what) {
  check_behaviour(what);
  settings_.unknown_number = what;
}

void Exchange::digit_done() {
  int digit = pulses_ % 10;
  pulses_ = 0;
  if (new_call_) {
    dialled_.emplace_back();
    new_call_ = false;
  }
  dialled_.back() += static_cast<char>('0' + digit);
  log(EventKind::digit_received, digit);
  if (numbers_.count(dialled_.back())) {
    number_complete();
  } else {
    digit_timer_.at(now() + settings_.digit_timeout, [this] { number_complete(); });
  }
}

std::string Exchange::call_digits() const {
  bool outgoing = state_ == State::dial_tone || state_ == State::dialling || state_ == State::progress ||
                  state_ == State::outgoing;
  return outgoing && !new_call_ && !dialled_.empty() ? dialled_.back() : std::string();
}

void Exchange::number_complete() {
  const std::string& digits = dialled_.back();
  log(EventKind::number_complete, static_cast<int>(digits.size()));
  state_ = State::progress;
  auto it = numbers_.find(digits);
  behaviour_ = it != numbers_.end() ? it->second : settings_.unknown_number;
  switch (behaviour_.outcome) {
    case Outcome::busy:
      tone_.start(ToneKind::busy, behaviour_.busy_on, behaviour_.busy_off);
      break;
    case Outcome::ringback:
      tone_.start(ToneKind::ringback, behaviour_.ringback_on, behaviour_.ringback_off);
      if (behaviour_.answer_after_rings > 0)
        answer_timer_.at(now() + answer_delay(behaviour_), [this] { far_answer(); });
      break;
    case Outcome::silence:
      break;
    case Outcome::dial_tone:
      // The next digits belong to the same number; it is looked up again after each of them.
      state_ = State::dial_tone;
      tone_.start(ToneKind::dial, 0, 0);
      break;
  }
}

void Exchange::far_answer() {
  tone_.stop();
  log(EventKind::far_answered);
  state_ = State::outgoing;
  ++call_number_;
  voice_segment_ = add_voice(behaviour_.voice, behaviour_.voice_level_dbm0);
  log(EventKind::tone_on, static_cast<int>(ToneKind::voice));
  if (behaviour_.talk > 0) talk_timer_.at(now() + behaviour_.talk, [this] { hang_up_caller(); });
}

// --- Ending

void Exchange::end_call() {
  stop_everything();
  log(EventKind::call_cleared);
  state_ = State::idle;
}

void Exchange::stop_everything() {
  for (pc::Timer* t :
       {&digit_timer_, &ring_timer_, &wait_timer_, &symbol_timer_, &talk_timer_, &answer_timer_})
    t->cancel();
  if (adapter_.ringing()) {
    adapter_.set_ringing(false);
    log(EventKind::ring_off, ring_count_);
  }
  tone_.stop();
  end_call_audio();
  number_on_offer_ = false;
  pulses_ = 0;
  new_call_ = false;
}

void Exchange::end_call_audio() {
  cut_round();
  if (voice_segment_) log(EventKind::tone_off, static_cast<int>(ToneKind::voice));
  for (auto* s : {&noise_segment_, &voice_segment_}) {
    if (*s) audio_.end_segment(**s, now());
    s->reset();
  }
}

// --- Call-progress tones

void Exchange::CadencedTone::start(ToneKind kind, pc::Ticks on, pc::Ticks off) {
  stop();
  kind_ = kind;
  on_ = on;
  off_ = off;
  running_ = true;
  burst();
}

void Exchange::CadencedTone::burst() {
  pc::Ticks t = ex_.now();
  double hz = ex_.settings_.tone_hz;
  Tone tone{hz, sine_peak(ex_.settings_.tone_level_dbm0), running_phase(hz, t)};
  pc::Ticks end = off_ == 0 ? kForever : t + on_;
  segment_ = ex_.audio_.add({t, end, std::vector<Tone>{tone}});
  sounding_ = true;
  ex_.log(EventKind::tone_on, static_cast<int>(kind_));
  if (off_ == 0) return;
  timer_.at(end, [this] {
    sounding_ = false;
    ex_.log(EventKind::tone_off, static_cast<int>(kind_));
    timer_.at(ex_.now() + off_, [this] { burst(); });
  });
}

void Exchange::CadencedTone::stop() {
  if (!running_) return;
  timer_.cancel();
  if (sounding_) {
    ex_.audio_.end_segment(segment_, ex_.now());
    ex_.log(EventKind::tone_off, static_cast<int>(kind_));
  }
  running_ = sounding_ = false;
}

}  // namespace zib::phone
