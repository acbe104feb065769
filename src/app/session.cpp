#include "app/session.h"

#include <algorithm>

#include "app/drive.h"
#include "app/machine_screen.h"

namespace zib::app {

namespace {

using Clock = std::chrono::steady_clock;

// How long a lone Esc waits for the rest of a sequence. Terminals send a sequence in one write,
// so anything this late is a key of its own.
constexpr auto kEscWait = std::chrono::milliseconds(30);
// The terminal thread's beat: input polled and the screen drawn at about 60 per second.
constexpr auto kFrame = std::chrono::milliseconds(16);
// The longest stretch of virtual time run in one go, and how far behind the wall clock the machine
// may fall before the pacing is started again.
constexpr pc::Ticks kMaxSlice = pc::milliseconds(50);
constexpr pc::Ticks kMaxLag = pc::milliseconds(500);

}  // namespace

Session::Session(const Options& options, Tty& tty) : options_(options), tty_(tty) {
  PcOptions pc;
  pc.machine.machine_class = options.machine_class;
  pc.machine.monochrome = options.monochrome;
  pc.machine.boot_seconds = options.time_seconds.value_or(0);
  const BootDate date = options.date.value_or(BootDate{});
  pc.boot_date = {date.year, date.month, date.day};
  pc.drive_c = options.drive;
  pc.line_port = options.port;
  pc.autoexec = read_autoexec(options.drive);
  pc_ = std::make_unique<Pc>(std::move(pc));
  machine_ = &pc_->machine();
}

Session::~Session() = default;

int Session::run() {
  wall_origin_ = Clock::now();
  virtual_origin_ = machine_->now();
  draw(true);
  while (!quit_) {
    Clock::time_point now = Clock::now();
    take_input(now);
    if (quit_) break;
    advance(Clock::now());
    bool full = tty_.resized();
    draw(full);
  }
  return 0;
}

void Session::take_input(Clock::time_point now) {
  const auto wait = pending_bytes_.empty() ? kFrame : std::min<Clock::duration>(kFrame, kEscWait);
  std::string in = tty_.read(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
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
    for (const PanelCommand& c : panel_input_.handle(e)) act(c);
  }
}

void Session::act(const PanelCommand& c) {
  switch (c.kind) {
    case PanelCommand::Kind::kQuit: quit_ = true; break;
    case PanelCommand::Kind::kNextDialOutcome:
      dial_outcome_ = static_cast<DialOutcome>((static_cast<int>(dial_outcome_) + 1) % 3);
      break;
    case PanelCommand::Kind::kKey:
      for (std::uint8_t code : scan_codes(c.key, options_.machine_class == pc::MachineClass::AT)) {
        machine_->keyboard.send(code);
      }
      break;
    case PanelCommand::Kind::kPlaceCall:
    case PanelCommand::Kind::kToggleHandset:
    case PanelCommand::Kind::kCallerHangUp:
      break;
  }
}

void Session::advance(Clock::time_point now) {
  const double wall = std::chrono::duration<double>(now - wall_origin_).count();
  const pc::Ticks target = virtual_origin_ + pc::seconds(wall * options_.speed);
  const pc::Ticks from = machine_->now();
  if (target <= from) return;
  machine_->run_until(std::min(target, from + kMaxSlice));
  if (target - machine_->now() > kMaxLag) {
    wall_origin_ = now;
    virtual_origin_ = machine_->now();
  }
}

LineView Session::line_view() const {
  LineView v;
  v.port = options_.port;
  auto& uart = machine_->com(options_.port);
  v.mcr = uart.mcr();
  v.msr = uart.peek(static_cast<std::uint16_t>(uart.base() + 6));
  v.speaker_on = machine_->system_port.speaker_sounding();
  v.speaker_hz = v.speaker_on ? static_cast<double>(pc::kPitHz) / std::max<std::uint32_t>(1, machine_->system_port.speaker_divisor()) : 0;
  v.dial_outcome = dial_outcome_;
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
  // The screen last, so the terminal's cursor ends where the PC's is.
  const bool panel_drawn = !out.empty();
  std::string screen_bytes = render(shown_screen_ ? &*shown_screen_ : nullptr, screen);
  if (panel_drawn && screen_bytes.empty()) {
    // The panel moved the terminal's cursor: put it back where the PC has it.
    TextScreen moved = screen;
    moved.cursor_row = -1;
    screen_bytes = render(&moved, screen);
  }
  out += screen_bytes;
  if (!out.empty()) tty_.write(out);
  shown_screen_ = screen;
  shown_panel_ = panel;
}

}  // namespace zib::app
