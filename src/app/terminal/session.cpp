#include "app/terminal/session.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "app/drive.h"
#include "app/machine_screen.h"
#include "app/outputs/sound.h"

namespace zib::app {

namespace {

using Clock = std::chrono::steady_clock;

// How long a lone Esc waits for the rest of a sequence. Terminals send a sequence in one write,
// so anything this late is a key of its own.
constexpr auto kEscWait = std::chrono::milliseconds(30);
// The terminal thread's beat: input polled and the screen drawn at about 60 per second.
constexpr auto kFrame = std::chrono::milliseconds(16);
// The longest stretch of virtual time run between two looks at the host's clock.
constexpr pc::Ticks kMaxSlice = pc::milliseconds(50);
// The line's noise is seeded; a person at the terminal needs no other run to repeat.
constexpr std::uint64_t kLineSeed = 1994;

// A call from the panel: the exchange's defaults (ten rings, the number sent on ZIB's request).
phone::IncomingCall call_from(const PanelCommand& c) {
  phone::IncomingCall call;
  call.number = c.number;
  call.category = static_cast<char>('0' + c.category);
  return call;
}

// What a dialled number gets, as the panel says it.
const char* progress_name(phone::Outcome o) {
  switch (o) {
    case phone::Outcome::busy:
      return "busy tone";
    case phone::Outcome::ringback:
      return "ring-back";
    case phone::Outcome::silence:
      return "no tone";
    case phone::Outcome::dial_tone:
      return "dial tone";
  }
  return "";
}

}  // namespace

Session::Session(const Options& options, Tty& tty)
    : options_(options),
      tty_(tty),
      outputs_(OutputPaths{options.trace, options.sound, options.line_sound}, options.phosphor) {
  PcOptions pc;
  pc.machine.machine_class = options.machine_class;
  pc.machine.monochrome = options.monochrome;
  pc.machine.boot_seconds = options.time_seconds.value_or(0);
  const BootDate date = options.date.value_or(BootDate{});
  pc.boot_date = {date.year, date.month, date.day};
  pc.drive_c = options.drive;
  pc.line_port = options.port;
  pc.line_seed = kLineSeed;
  pc.line.adapter.kind = options.adapter;
  pc.autoexec = read_autoexec(options.drive);
  pc_ = std::make_unique<Pc>(std::move(pc));
  machine_ = &pc_->machine();
  line_ = &pc_->line();
  outputs_.power_on(*machine_, options.port, false);
  vector_at_boot_ = machine_->cpu.vector(pc::Machine::uart_vector(options.port));
  line_->keep_history(outputs_.line_history());
  tell_logged_call();  // the entries already there are not news
  notice_.clear();
  apply_dial_outcome();
  if (!options.quiet) {
    sound_ = LiveSound::open(kSpeakerSampleRate, notice_);
    sound_start_ = machine_->now();
  }
}

Session::~Session() = default;

int Session::run() {
  pacer_.emplace(options_.speed, Clock::now(), machine_->now());
  draw(true);
  while (!quit_) {
    Clock::time_point now = Clock::now();
    take_input(now);
    if (quit_) break;
    advance(Clock::now());
    bool full = tty_.resized();
    draw(full);
  }
  output_errors_ = outputs_.finish(*machine_, *line_);
  return output_errors_.empty() ? 0 : 2;
}

void Session::take_input(Clock::time_point now) {
  std::string in = tty_.read(kFrame);
  if (tty_.at_eof()) {
    quit_ = true;
    return;
  }
  if (!in.empty() || pending_bytes_.empty()) pending_since_ = now;
  pending_bytes_ += in;
  if (pending_bytes_.empty()) return;
  const bool waited_enough = in.empty() && Clock::now() - pending_since_ >= kEscWait;
  DecodedKeys d = decode_keys(pending_bytes_, waited_enough);
  pending_bytes_.erase(0, d.consumed);
  for (const KeyEvent& e : d.events) {
    notice_.clear();
    for (const PanelCommand& c : panel_input_.handle(e)) act(c);
  }
}

void Session::act(const PanelCommand& c) {
  switch (c.kind) {
    case PanelCommand::Kind::kQuit:
      quit_ = true;
      break;
    case PanelCommand::Kind::kNextDialOutcome: {
      const auto next = static_cast<DialOutcome>((static_cast<int>(dial_outcome_) + 1) % kDialOutcomes);
      if (next == DialOutcome::kSecondDialTone) {
        panel_input_.ask_dial_prefix();  // the choice is made when the prefix is typed
        break;
      }
      dial_outcome_ = next;
      apply_dial_outcome();
      break;
    }
    case PanelCommand::Kind::kSetDialPrefix:
      dial_outcome_ = c.number.empty() ? DialOutcome::kAnswer : DialOutcome::kSecondDialTone;
      dial_prefix_ = c.number;
      apply_dial_outcome();
      break;
    case PanelCommand::Kind::kNotice:
      notice_ = c.notice;
      break;
    case PanelCommand::Kind::kKey:
      type_codes(scan_codes(c.key, options_.machine_class == pc::MachineClass::AT));
      break;
    case PanelCommand::Kind::kPlaceCall:
      if (line_->place_call(call_from(c))) {
        caller_ = c.number;
      } else {
        notice_ = "Call refused: the line is not free.";
      }
      break;
    case PanelCommand::Kind::kToggleHandset:
      if (line_->handset_off_hook()) {
        line_->replace_handset();
      } else {
        line_->lift_handset();
      }
      break;
    case PanelCommand::Kind::kCallerHangUp:
      line_->hang_up_caller();
      break;
    case PanelCommand::Kind::kToggleModemLines:
      modem_lines_ = !modem_lines_;
      break;
    case PanelCommand::Kind::kScreenPicture:
      try {
        // Each picture gets a file of its own, so a second one never replaces the first.
        const std::filesystem::path where = std::filesystem::absolute(unused_path(options_.picture));
        outputs_.screen_picture(where, machine_->video);
        notice_ = "Screen saved to " + where.string() + ".";
      } catch (const std::exception& e) {
        notice_ = e.what();
      }
      break;
  }
}

// A burst of keys from the terminal (a paste, a key held down, a sequence with modifiers) reaches
// the keyboard at a typist's pace, one code every few milliseconds of virtual time, as from a real
// keyboard: all at once they would overflow the BIOS's 15-key buffer before anything could read it.
void Session::type_codes(const std::vector<std::uint8_t>& codes) {
  pc::Ticks t = std::max(machine_->now(), next_code_at_);
  for (std::uint8_t code : codes) {
    machine_->scheduler.at(t, [this, code] { machine_->keyboard.send(code); });
    t += pc::Keyboard::kStrokeSpacing;
  }
  next_code_at_ = t;
}

void Session::apply_dial_outcome() {
  if (!prefix_set_.empty()) line_->forget_number(prefix_set_);
  prefix_set_.clear();
  phone::DialBehaviour what;
  switch (dial_outcome_) {
    case DialOutcome::kSecondDialTone: {
      phone::DialBehaviour prefix;
      prefix.outcome = phone::Outcome::dial_tone;
      line_->set_number(dial_prefix_, prefix);
      prefix_set_ = dial_prefix_;
      [[fallthrough]];  // the number after the prefix: as kAnswer
    }
    case DialOutcome::kAnswer:
      what.outcome = phone::Outcome::ringback;
      what.answer_after_rings = 2;
      break;
    case DialOutcome::kBusy:
      what.outcome = phone::Outcome::busy;
      break;
    case DialOutcome::kNoAnswer:
      what.outcome = phone::Outcome::ringback;
      break;
  }
  line_->set_unknown_number(what);
}

void Session::advance(Clock::time_point now) {
  const pc::Ticks target = pacer_->target(now);
  // Up to the target, but never longer than a frame of host time, so keys and the screen keep
  // their pace even when the machine cannot keep its own.
  const Clock::time_point give_back = now + kFrame;
  while (machine_->now() < target && Clock::now() < give_back) {
    machine_->run_until(std::min(target, machine_->now() + kMaxSlice));
  }
  pacer_->ran_to(machine_->now(), Clock::now());
  play_sound();
  tell_logged_call();
  // The live sound reads the speaker's last quarter second at most; nothing else reads its past
  // unless its sound file or the trace is written.
  if (!outputs_.speaker_history() && machine_->now() > pc::seconds(1))
    machine_->system_port.forget_speaker_before(machine_->now() - pc::seconds(1));
}

// What ZIB logged for the latest call, read from its log on drive C: while the machine stands still.
void Session::tell_logged_call() {
  auto where = pc_->dos().drive().resolve(zib_dos_path(core::kLogPath));
  std::error_code ec;
  if (!where.ok() || where.kind != pc::HostDrive::Kind::kFile) return;
  const std::uintmax_t entries = std::filesystem::file_size(where.host, ec) / kLogEntrySize;
  if (ec || entries <= log_entries_) {
    if (!ec) log_entries_ = entries;  // a log made shorter from outside starts the count again
    return;
  }
  log_entries_ = entries;
  std::ifstream in(where.host, std::ios::binary);
  std::array<std::uint8_t, kLogEntrySize> entry{};
  in.seekg(static_cast<std::streamoff>((entries - 1) * kLogEntrySize));
  if (in.read(reinterpret_cast<char*>(entry.data()), kLogEntrySize)) notice_ = logged_notice(entry);
}

// The samples of the virtual time just run, on the same grid as the speaker's WAV, so what is heard
// is what the file holds. After a jump (the pacer starting afresh) only the latest is worth playing.
void Session::play_sound() {
  // The line keeps only its recent audio when no line sound is written: enough for what is queued.
  static_assert(pc::seconds(LiveSound::kMaxQueuedSeconds) < phone::Line::kRecentAudio);
  if (!sound_) return;
  const std::size_t end = sample_count(sound_start_, machine_->now(), kSpeakerSampleRate);
  const auto most = static_cast<std::size_t>(kSpeakerSampleRate * LiveSound::kMaxQueuedSeconds);
  if (end > played_ + most) played_ = end - most;
  if (end <= played_) return;
  std::vector<std::int16_t> samples =
      speaker_samples_at(machine_->system_port.speaker_log(), sound_start_, played_, end - played_);
  if (options_.hear_line) {
    const std::vector<std::int16_t> line =
        line_samples_at(*line_, sound_start_, played_, end - played_, kSpeakerSampleRate);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int16_t>((samples[i] + line[i]) / 2);
  }
  sound_->play(samples);
  played_ = end;
}

LineView Session::line_view() {
  using State = phone::Exchange::State;
  LineView v;
  const State ex = line_->exchange().state();
  v.handset_off_hook = line_->handset_off_hook();
  // Whoever loops the line has it: the handset first, as a person lifting it takes the call; ZIB
  // loops it with DTR (holding, dialling) or RTS (its request and alert bursts) alike, so a hold
  // reads the same all through its bursts.
  const bool zib_loops = line_->adapter().dtr() || line_->adapter().rts();
  const LineState looped_by = v.handset_off_hook ? LineState::kHandset
                              : zib_loops        ? LineState::kHeldByZib
                                                 : LineState::kIdle;
  switch (ex) {
    case State::idle:
      v.state = looped_by;
      break;
    case State::ringing: {
      v.state = LineState::kRinging;
      const auto& t = line_->timeline();
      for (auto it = t.rbegin(); it != t.rend(); ++it) {
        if (it->kind == phone::EventKind::ring_on) {
          v.rings = it->value;
          break;
        }
      }
      break;
    }
    case State::dial_tone:
    case State::dialling:
      v.state = LineState::kDialling;
      v.dialled = line_->exchange().call_digits();
      if (ex == State::dial_tone) v.detail = "dial tone";
      break;
    case State::incoming:
    case State::progress:
    case State::outgoing:
    case State::cleared:
      v.state = looped_by;
      break;
  }
  switch (ex) {
    case State::progress:
      v.detail = "number " + line_->last_dialled() + " dialled, " +
                 progress_name(line_->exchange().progress_outcome());
      break;
    case State::outgoing:
      v.detail = "number " + line_->last_dialled() + " answered";
      break;
    case State::cleared:
      v.detail = "the other side hung up";
      break;
    default:
      break;
  }
  if (ex == State::ringing || ex == State::incoming) v.caller = caller_;
  v.notice = notice_;
  v.port = options_.port;
  v.adapter = std::string(phone::adapter_name(line_->adapter().kind()).name);
  v.adapter_hears_nothing = v.state != LineState::kIdle && line_->adapter().hears_nothing();
  v.zib_installed = machine_->cpu.vector(pc::Machine::uart_vector(options_.port)) != vector_at_boot_;
  v.modem_lines = modem_lines_;
  auto& uart = machine_->com(options_.port);
  v.mcr = uart.mcr();
  v.msr = uart.peek(uart.port(pc::uart_reg::kMsr));
  v.speaker_on = machine_->system_port.speaker_sounding();
  v.speaker_hz = v.speaker_on ? static_cast<double>(pc::kPitHz) /
                                    std::max<std::uint32_t>(1, machine_->system_port.speaker_divisor())
                              : 0;
  v.dial_outcome = dial_outcome_;
  v.dial_prefix = dial_prefix_;
  return v;
}

void Session::draw(bool full) {
  const TerminalSize size = tty_.size();
  const bool small = size.rows < kMinRows || size.columns < kMinColumns;
  if (small) {
    if (!too_small_ || full) {
      tty_.write("\x1b[0m\x1b[2J\x1b[1;1Hzib needs a terminal of " + std::to_string(kMinColumns) + "x" +
                 std::to_string(kMinRows) + "; Ctrl+] Q quits.");
    }
    too_small_ = true;
    return;
  }
  if (too_small_ || full) {
    tty_.write("\x1b[0m\x1b[2J");
    shown_screen_.reset();
    shown_panel_.reset();
    too_small_ = false;
  }
  TextScreen screen = capture_screen(machine_->video);
  std::vector<std::string> panel = panel_rows(line_view(), panel_input_);
  std::string out = render_panel(shown_panel_ ? &*shown_panel_ : nullptr, panel, TextScreen::kRows);
  // The screen last, so the terminal's cursor ends where the PC's is; a panel drawn alone moved
  // it, so it is put back.
  const bool panel_drawn = !out.empty();
  std::string screen_bytes = render(shown_screen_ ? &*shown_screen_ : nullptr, screen);
  out += screen_bytes.empty() && panel_drawn ? place_cursor(screen) : screen_bytes;
  if (!out.empty()) tty_.write(out);
  shown_screen_ = screen;
  shown_panel_ = panel;
}

}  // namespace zib::app
