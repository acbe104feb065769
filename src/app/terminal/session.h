// The interactive session: the simulated PC in this terminal, paced to the wall clock.
//
// The machine's CPU runs on its own thread inside pc::Machine; this, the terminal thread, lets it
// run in short slices of virtual time (run_until), up to where the Pacer says the machine should be
// by now, for at most one frame of host time. Between slices the machine stands still, and the
// terminal thread hands it the keys typed, acts on the telephone panel's commands, and reads the
// screen and the line to draw them.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/outputs/run_outputs.h"
#include "app/pc_setup.h"
#include "app/terminal/keyboard.h"
#include "app/terminal/live_sound.h"
#include "app/terminal/options.h"
#include "app/terminal/pacer.h"
#include "app/terminal/panel.h"
#include "app/terminal/screen.h"
#include "app/terminal/tty.h"
#include "pc/machine.h"
#include "phone/line.h"

namespace zib::app {

inline constexpr int kMinRows = TextScreen::kRows + kPanelRows;
inline constexpr int kMinColumns = TextScreen::kColumns;

class Session {
 public:
  Session(const Options& options, Tty& tty);
  ~Session();
  // Runs until the person quits or the terminal goes away; returns the exit status. The trace and
  // sound files asked for are written then.
  int run();
  // Every file the session wrote, the pictures too, in the order written; and why any file asked
  // for could not be.
  const std::vector<std::filesystem::path>& written() const { return outputs_.written(); }
  const std::vector<std::string>& output_errors() const { return output_errors_; }

 private:
  void take_input(std::chrono::steady_clock::time_point now);
  void act(const PanelCommand& c);
  void type_codes(const std::vector<std::uint8_t>& codes);
  void advance(std::chrono::steady_clock::time_point now);
  void play_sound();
  void draw(bool full);
  LineView line_view();
  void apply_dial_outcome();
  void tell_logged_call();

  Options options_;
  Tty& tty_;
  std::unique_ptr<Pc> pc_;
  RunOutputs outputs_;
  pc::Machine* machine_ = nullptr;
  phone::Line* line_ = nullptr;
  PanelInput panel_input_;
  DialOutcome dial_outcome_ = DialOutcome::kAnswer;
  std::string dial_prefix_;  // for kSecondDialTone
  std::string prefix_set_;   // the prefix the exchange was told of, to be forgotten again
  std::string caller_;       // the number of the call placed last
  std::string notice_;
  std::vector<std::string> output_errors_;
  std::uintmax_t log_entries_ = 0;  // entries of ZIB's call log already told
  bool quit_ = false;
  bool modem_lines_ = false;   // the panel shows the port's MCR and MSR bits
  pc::FarPtr vector_at_boot_;  // the port's interrupt vector before anything hooked it

  pc::Ticks next_code_at_ = 0;  // keyboard codes go out one kStrokeSpacing apart from here

  std::string pending_bytes_;
  std::chrono::steady_clock::time_point pending_since_;

  std::optional<Pacer> pacer_;

  std::unique_ptr<LiveSound> sound_;  // none when quiet or when the host has no sound device
  pc::Ticks sound_start_ = 0;         // sample 0 of what is played, the same grid as the WAVs
  std::size_t played_ = 0;            // samples handed to the device so far

  std::optional<TextScreen> shown_screen_;
  std::optional<std::vector<std::string>> shown_panel_;
  bool too_small_ = false;
};

}  // namespace zib::app
