// The runner's settings and its commands on the machine: keys, the screen, drive faults, time and
// pictures.
#include <array>
#include <cstdio>
#include <ostream>

#include "app/runner/runner.h"
#include "app/runner/scenario.h"

namespace zib::app {

namespace {

struct NamedKey {
  std::string_view name;
  std::uint8_t scan;
};
constexpr std::array<NamedKey, 43> kNamedKeys = {{
    {"enter", pc::scan::kEnter},
    {"esc", pc::scan::kEsc},
    {"tab", pc::scan::kTab},
    {"backspace", pc::scan::kBackspace},
    {"space", pc::scan::kSpace},
    {"f1", pc::scan::kF1},
    {"f2", pc::scan::kF2},
    {"f3", pc::scan::kF3},
    {"f4", pc::scan::kF4},
    {"f5", pc::scan::kF5},
    {"f6", pc::scan::kF6},
    {"f7", pc::scan::kF7},
    {"f8", pc::scan::kF8},
    {"f9", pc::scan::kF9},
    {"f10", pc::scan::kF10},
    {"f11", pc::scan::kF11},
    {"f12", pc::scan::kF12},
    {"up", pc::scan::kUp},
    {"down", pc::scan::kDown},
    {"left", pc::scan::kLeft},
    {"right", pc::scan::kRight},
    {"pgup", pc::scan::kPgUp},
    {"pgdn", pc::scan::kPgDn},
    {"home", pc::scan::kHome},
    {"end", pc::scan::kEnd},
    {"ins", pc::scan::kIns},
    {"del", pc::scan::kDel},
    {"pageup", pc::scan::kPgUp},
    {"pagedown", pc::scan::kPgDn},
    // The numeric keypad, whose digit keys are the cursor keys above: with NumLock on, "Up" and
    // "Pad8" alike type the digit.
    {"numlock", pc::scan::kNumLock},
    {"pad0", pc::scan::kIns},
    {"pad1", pc::scan::kEnd},
    {"pad2", pc::scan::kDown},
    {"pad3", pc::scan::kPgDn},
    {"pad4", pc::scan::kLeft},
    {"pad5", pc::scan::kCentre},
    {"pad6", pc::scan::kRight},
    {"pad7", pc::scan::kHome},
    {"pad8", pc::scan::kUp},
    {"pad9", pc::scan::kPgUp},
    {"pad.", pc::scan::kDel},
    {"pad-", pc::scan::kPadMinus},
    {"pad+", pc::scan::kPadPlus},
}};

}  // namespace

std::optional<pc::KeyStroke> parse_key(std::string_view name) {
  pc::KeyStroke k;
  for (;;) {
    auto plus = name.find('+');
    if (plus == std::string_view::npos || plus + 1 == name.size()) break;  // "+" alone is the key
    std::string m = runner::lower(name.substr(0, plus));
    if (m == "shift")
      k.modifiers |= pc::mod::kShift;
    else if (m == "ctrl")
      k.modifiers |= pc::mod::kCtrl;
    else if (m == "alt")
      k.modifiers |= pc::mod::kAlt;
    else
      return std::nullopt;
    name.remove_prefix(plus + 1);
  }
  std::string key = runner::lower(name);
  if (const auto* n = runner::find_row(kNamedKeys, key)) {
    k.scan = n->scan;
    return k;
  }
  if (name.size() != 1) return std::nullopt;
  // A character key: letters by their key whatever their case (Shift+ says the case).
  auto c = pc::keystroke_for(key[0]);
  if (!c) return std::nullopt;
  k.scan = c->scan;
  k.modifiers |= c->modifiers;
  return k;
}

namespace runner {

namespace {

// --- Settings

void set_date(Scenario& r, const Step& s) {
  auto d = values::date(s.words[1]);
  if (!d)
    throw ScriptError{shown_word(s.words[1]) + " is not a date YYYY-MM-DD from " +
                      std::to_string(values::kFirstYear) + " to " + std::to_string(values::kLastYear)};
  r.options.boot_date = *d;
}

void set_time(Scenario& r, const Step& s) {
  auto t = values::time_of_day(s.words[1]);
  if (!t) throw ScriptError{shown_word(s.words[1]) + " is not a time " + std::string(values::kTimeForm)};
  r.options.machine.boot_seconds = *t;
}

void set_machine(Scenario& r, const Step& s) {
  auto m = values::machine_class(s.words[1]);
  if (!m)
    throw ScriptError{"the machine is " + std::string(values::kMachineClasses) + ", not " +
                      shown_word(s.words[1])};
  r.options.machine.machine_class = *m;
}

void set_monochrome(Scenario& r, const Step& s) {
  r.options.machine.monochrome = s.words.size() < 2 || parse_on_off(s.words[1]);
}

void set_phosphor(Scenario& r, const Step& s) {
  auto p = values::phosphor(s.words[1]);
  if (!p)
    throw ScriptError{"the phosphor is " + std::string(values::kPhosphors) + ", not " +
                      shown_word(s.words[1])};
  r.phosphor = *p;
}

void set_drive(Scenario& r, const Step& s) {
  r.options.drive_c = r.path_of(s.words[1]);
}
void set_keep_drive(Scenario& r, const Step&) {
  r.options.keep_drive = true;
}

void set_line_port(Scenario& r, const Step& s) {
  auto port = values::com_port(s.words[1]);
  if (!port) {
    parse_number(s.words[1]);  // a word that is no number at all is told as such
    throw ScriptError{"the line port is 1 to 4 (COM1 to COM4)"};
  }
  r.options.line_port = *port;
}

void set_line_seed(Scenario& r, const Step& s) {
  r.options.line_seed = static_cast<std::uint64_t>(parse_number(s.words[1]));
}

void set_adapter(Scenario& r, const Step& s) {
  auto kind = values::adapter(s.words[1]);
  if (!kind)
    throw ScriptError{"the adapter is " + values::adapter_choices() + ", not " + shown_word(s.words[1])};
  r.options.line.adapter.kind = *kind;
}

void set_line_loop(Scenario& r, const Step& s) {
  auto km = values::loop_km(s.words[1]);
  if (!km) {
    parse_signed(s.words[1]);  // a word that is no number at all is told as such
    throw ScriptError{"the loop is 0 to 10 km, not " + shown_word(s.words[1])};
  }
  r.options.line.loop_km = *km;
}

void add_autoexec(Scenario& r, const Step& s) {
  r.options.autoexec.push_back(s.words[1]);
}
void set_trace(Scenario& r, const Step& s) {
  r.output_paths.trace = r.path_of(s.words[1]);
}
void set_sound(Scenario& r, const Step& s) {
  r.output_paths.speaker_sound = r.path_of(s.words[1]);
}
void set_line_sound(Scenario& r, const Step& s) {
  r.output_paths.line_sound = r.path_of(s.words[1]);
}
void set_receptions(Scenario& r, const Step& s) {
  r.receptions_path = r.path_of(s.words[1]);
}

// --- Keys and the screen

// The text is code page 437, as a quoted text becomes. A character no key of the US layout types
// (ü, ═, ☺) is entered as a PC keyboard enters it: Alt held and its code on the keypad.
void type(Scenario& r, const Step& s) {
  for (char c : s.words[1]) {
    if (auto k = pc::keystroke_for(c)) {
      r.keystroke(*k);
    } else if (c != '\0') {
      r.enter_code(static_cast<std::uint8_t>(c));
    } else {
      throw ScriptError{"no key types \\x00, nor does Alt and the keypad"};
    }
  }
}

void key(Scenario& r, const Step& s) {
  for (std::size_t i = 1; i < s.words.size(); ++i) {
    auto k = parse_key(s.words[i]);
    if (!k) throw ScriptError{"unknown key " + shown_word(s.words[i])};
    r.keystroke(*k);
  }
}

void screen(Scenario& r, const Step& s) {
  char t[48];
  std::snprintf(t, sizeof t, "%.3f s", pc::to_seconds(r.machine().now()));
  r.out() << "--- screen at " << t << " (line " << s.line << ") ---\n";
  for (const auto& line : r.pc().screen_lines()) r.out() << line << "\n";
  r.out() << "---\n";
}

// --- Drive C: and time

void fault(Scenario& r, const Step& s) {
  auto& f = r.dos().drive().faults();
  std::string what = lower(s.words[1]);
  if (what == "free")
    f.free_bytes = static_cast<std::uint64_t>(parse_number(s.words[2]));
  else if (what == "read-only")
    f.read_only_directories = parse_on_off(s.words[2]);
  else if (what == "read-error")
    f.read_error = parse_on_off(s.words[2]);
  else if (what == "write-error")
    f.write_error = parse_on_off(s.words[2]);
  else
    throw ScriptError{"fault free BYTES | read-only on|off | read-error on|off | write-error on|off"};
}

void run_until(Scenario& r, const Step& s) {
  if (s.words.size() == 2) {
    pc::Ticks t = parse_time(s.words[1]);
    if (t < r.machine().now()) throw ScriptError{"run " + shown_word(s.words[1]) + " is in the past"};
    r.machine().run_until(t);
  }
}

// --- Pictures

void picture(Scenario& r, const Step& s) {
  try {
    r.outputs().screen_picture(r.path_of(s.words[1]), r.machine().video);
  } catch (const std::runtime_error& e) {
    throw ScriptError{e.what()};
  }
}

void trace_picture(Scenario& r, const Step& s) {
  pc::Ticks from = s.words.size() >= 3 ? parse_time(s.words[2]) : 0;
  pc::Ticks to = s.words.size() == 4 ? parse_time(s.words[3]) : r.machine().now();
  if (to > r.machine().now()) throw ScriptError{"trace-picture cannot show what has not happened yet"};
  if (from >= to) throw ScriptError{"trace-picture needs a stretch of time: FROM before TO and before now"};
  try {
    r.outputs().trace_picture(r.path_of(s.words[1]), r.machine(), r.line(), from, to);
  } catch (const std::runtime_error& e) {
    throw ScriptError{e.what()};
  }
}

constexpr Command kCommands[] = {
    {"date", true, 1, 1, set_date},
    {"time", true, 1, 1, set_time},
    {"machine", true, 1, 1, set_machine},
    {"monochrome", true, 0, 1, set_monochrome},
    {"phosphor", true, 1, 1, set_phosphor},
    {"drive", true, 1, 1, set_drive},
    {"keep-drive", true, 0, 0, set_keep_drive},
    {"line-port", true, 1, 1, set_line_port},
    {"line-seed", true, 1, 1, set_line_seed},
    {"line-loop", true, 1, 1, set_line_loop},
    {"adapter", true, 1, 1, set_adapter},
    {"autoexec", true, 1, 1, add_autoexec},
    {"trace", true, 1, 1, set_trace},
    {"sound", true, 1, 1, set_sound},
    {"line-sound", true, 1, 1, set_line_sound},
    {"receptions", true, 1, 1, set_receptions},
    {"type", false, 1, 1, type},
    {"key", false, 1, 64, key},
    {"screen", false, 0, 0, screen},
    {"fault", false, 2, 2, fault},
    {"run", false, 0, 1, run_until},
    {"picture", false, 1, 1, picture},
    {"trace-picture", false, 1, 3, trace_picture},
};

}  // namespace

std::span<const Command> machine_commands() {
  return kCommands;
}

}  // namespace runner
}  // namespace zib::app
