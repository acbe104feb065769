#include "app/runner/runner.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/cp437.h"
#include "app/outputs/run_outputs.h"
#include "app/outputs/sound.h"
#include "app/pc_setup.h"

namespace zib::app {

namespace {

struct ScriptError {
  std::string message;
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits a line into words and quoted texts; a quoted text becomes code page 437 bytes.
std::vector<std::string> tokenize(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string text, run;
      auto flush = [&] {
        auto bytes = utf8_to_cp437(run);
        if (!bytes) throw ScriptError{"a character in \"" + run + "\" has no place in code page 437"};
        text += *bytes;
        run.clear();
      };
      for (++i;; ++i) {
        if (i >= line.size()) throw ScriptError{"a text is not closed with \""};
        if (line[i] == '"') break;
        // A backslash escapes only ", \ and \xHH, so DOS paths and prompts can be written as they are.
        unsigned v = 0;
        std::string_view rest = line.substr(i);
        if (rest.size() >= 2 && line[i] == '\\' && (rest[1] == '"' || rest[1] == '\\')) {
          run.push_back(rest[1]);
          ++i;
        } else if (rest.size() >= 4 && line[i] == '\\' && rest[1] == 'x' &&
                   std::from_chars(rest.data() + 2, rest.data() + 4, v, 16).ptr == rest.data() + 4) {
          flush();
          text.push_back(static_cast<char>(v));
          i += 3;
        } else {
          run.push_back(line[i]);
        }
      }
      flush();
      ++i;
      words.push_back(std::move(text));
    } else {
      std::size_t end = line.find_first_of(" \t\r#\"", i);
      if (end == std::string_view::npos) end = line.size();
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

double parse_seconds(const std::string& s) {
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The virtual clock counts to 2^64 master ticks, some 40,000 years: a time past that (or "inf",
  // "nan", which from_chars accepts) has no tick count.
  constexpr double kLongest = static_cast<double>(~pc::Ticks{0} / pc::kMasterHz);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || !(v >= 0 && v < kLongest))
    throw ScriptError{"\"" + s + "\" is not a time in seconds"};
  return v;
}

long parse_number(const std::string& s, int base = 10) {
  std::string_view v = s;
  if (base == 16) {
    if (v.size() > 2 && (v.substr(0, 2) == "0x" || v.substr(0, 2) == "0X")) v.remove_prefix(2);
    if (!v.empty() && (v.back() == 'h' || v.back() == 'H')) v.remove_suffix(1);
  }
  long n = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), n, base);
  if (v.empty() || r.ec != std::errc{} || r.ptr != v.data() + v.size() || n < 0)
    throw ScriptError{"\"" + s + "\" is not a " + (base == 16 ? "hex " : "") + "number"};
  return n;
}

// A value that may be negative: a level in dBm0, a twist in dB, a frequency error in percent.
double parse_signed(const std::string& s) {
  double v = 0;
  const char* begin = s.data() + (!s.empty() && s[0] == '+');
  auto r = std::from_chars(begin, s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc{} || r.ptr != s.data() + s.size() || !std::isfinite(v))
    throw ScriptError{"\"" + s + "\" is not a number"};
  return v;
}

bool parse_on_off(const std::string& s) {
  std::string v = lower(s);
  if (v == "on") return true;
  if (v == "off") return false;
  throw ScriptError{"\"" + s + "\" is neither on nor off"};
}

// A text as a script writes it: printable code page 437 as UTF-8, \" for a quote, other bytes as \xHH.
std::string as_text(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b == '"') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += cp437_to_utf8(std::string_view(&c, 1));
    }
  }
  return out + "\"";
}

struct NamedKey {
  std::string_view name;
  std::uint8_t scan;
};
constexpr std::array<NamedKey, 29> kNamedKeys = {{
    {"enter", pc::scan::kEnter},
    {"esc", pc::scan::kEsc},
    {"tab", pc::scan::kTab},
    {"backspace", pc::scan::kBackspace},
    {"space", pc::scan::kSpace},
    {"f1", 0x3B},
    {"f2", 0x3C},
    {"f3", 0x3D},
    {"f4", 0x3E},
    {"f5", 0x3F},
    {"f6", 0x40},
    {"f7", 0x41},
    {"f8", 0x42},
    {"f9", 0x43},
    {"f10", pc::scan::kF10},
    {"f11", 0x57},
    {"f12", 0x58},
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
}};

struct Step {
  int line = 0;
  pc::Ticks when = 0;
  std::vector<std::string> words;  // the command and its arguments
};

class Runner;
struct Command {
  std::string_view name;
  bool setting;  // comes before the PC is powered on
  std::size_t min_args, max_args;
  void (Runner::*act)(const Step&);
};

class Runner {
 public:
  Runner(std::string_view name, std::ostream& out, std::filesystem::path base)
      : name_(name), out_(out), base_(std::move(base)) {}

  int run(std::string_view text);

  // --- Settings
  void set_date(const Step& s);
  void set_time(const Step& s);
  void set_machine(const Step& s);
  void set_monochrome(const Step& s);
  void set_drive(const Step& s);
  void set_keep_drive(const Step&) { options_.keep_drive = true; }
  void set_line_port(const Step& s);
  void set_line_seed(const Step& s) {
    options_.line_seed = static_cast<std::uint64_t>(parse_number(s.words[1]));
  }
  void add_autoexec(const Step& s) { options_.autoexec.push_back(s.words[1]); }
  void set_trace(const Step& s) { output_paths_.trace = path_of(s.words[1]); }
  void set_sound(const Step& s) { output_paths_.speaker_sound = path_of(s.words[1]); }
  void set_line_sound(const Step& s) { output_paths_.line_sound = path_of(s.words[1]); }
  // --- Actions
  void type(const Step& s);
  void key(const Step& s);
  void screen(const Step& s);
  void expect(const Step& s);
  void fault(const Step& s);
  void run_until(const Step& s);
  // --- The telephone line
  void call(const Step& s);
  void handset(const Step& s);
  void hang_up(const Step&) { pc_->line().hang_up_caller(); }
  void number(const Step& s);
  // --- Pictures
  void picture(const Step& s);
  void trace_picture(const Step& s);

 private:
  static const std::array<Command, 24> kCommands;

  std::vector<Step> parse(std::string_view text);
  void power_on();
  pc::Machine& machine() { return pc_->machine(); }
  void keystroke(pc::KeyStroke k);
  void expect_screen(const Step& s);
  void expect_file(const Step& s);
  void expect_port(const Step& s);
  void expect_dialled(const Step& s);
  std::shared_ptr<const phone::Recording> recording(const std::string& path) const;
  void check(const Step& s, bool ok, const std::string& what, const std::string& expected,
             const std::string& found);
  std::string where(const Step& s) const;
  std::filesystem::path path_of(const std::string& p) const {
    std::filesystem::path path(p);
    return path.is_absolute() ? path : base_ / path;
  }
  void finish_outputs();

  std::string name_;
  std::ostream& out_;
  std::filesystem::path base_;
  PcOptions options_;
  std::unique_ptr<Pc> pc_;
  OutputPaths output_paths_;
  std::unique_ptr<RunOutputs> outputs_;
  bool trace_pictures_ = false;  // the script draws traces: record from power-on
  pc::Ticks typing_until_ = 0;
  int failures_ = 0;
};

const std::array<Command, 24> Runner::kCommands = {{
    {"date", true, 1, 1, &Runner::set_date},
    {"time", true, 1, 1, &Runner::set_time},
    {"machine", true, 1, 1, &Runner::set_machine},
    {"monochrome", true, 0, 1, &Runner::set_monochrome},
    {"drive", true, 1, 1, &Runner::set_drive},
    {"keep-drive", true, 0, 0, &Runner::set_keep_drive},
    {"line-port", true, 1, 1, &Runner::set_line_port},
    {"line-seed", true, 1, 1, &Runner::set_line_seed},
    {"autoexec", true, 1, 1, &Runner::add_autoexec},
    {"trace", true, 1, 1, &Runner::set_trace},
    {"sound", true, 1, 1, &Runner::set_sound},
    {"line-sound", true, 1, 1, &Runner::set_line_sound},
    {"type", false, 1, 1, &Runner::type},
    {"key", false, 1, 64, &Runner::key},
    {"screen", false, 0, 0, &Runner::screen},
    {"expect", false, 2, 5, &Runner::expect},
    {"fault", false, 2, 2, &Runner::fault},
    {"run", false, 0, 1, &Runner::run_until},
    {"call", false, 1, 31, &Runner::call},
    {"handset", false, 1, 1, &Runner::handset},
    {"hangup", false, 0, 0, &Runner::hang_up},
    {"number", false, 2, 12, &Runner::number},
    {"picture", false, 1, 1, &Runner::picture},
    {"trace-picture", false, 1, 3, &Runner::trace_picture},
}};

std::vector<Step> Runner::parse(std::string_view text) {
  std::vector<Step> steps;
  pc::Ticks now = 0;
  int lineno = 0;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    ++lineno;
    try {
      auto words = tokenize(line);
      if (words.empty()) continue;
      Step s;
      s.line = lineno;
      if (words[0] == "at" || words[0] == "after") {
        if (words.size() < 3) throw ScriptError{"\"" + words[0] + "\" needs a time and a command"};
        pc::Ticks t = pc::seconds(parse_seconds(words[1]));
        t = words[0] == "at" ? t : now + t;
        if (t < now) throw ScriptError{"at " + words[1] + " is earlier than the command before"};
        now = t;
        words.erase(words.begin(), words.begin() + 2);
      }
      s.when = now;
      const Command* cmd = nullptr;
      for (const auto& c : kCommands)
        if (c.name == words[0]) cmd = &c;
      if (!cmd) throw ScriptError{"unknown command \"" + words[0] + "\""};
      std::size_t args = words.size() - 1;
      if (args < cmd->min_args || args > cmd->max_args)
        throw ScriptError{"wrong number of arguments for \"" + words[0] + "\""};
      s.words = std::move(words);
      steps.push_back(std::move(s));
    } catch (const ScriptError& e) {
      throw ScriptError{name_ + ":" + std::to_string(lineno) + ": " + e.message};
    }
  }
  return steps;
}

int Runner::run(std::string_view text) {
  int status = 0;
  try {
    auto steps = parse(text);
    for (const auto& s : steps) trace_pictures_ |= s.words[0] == "trace-picture";
    for (const auto& s : steps) {
      const Command* cmd = nullptr;
      for (const auto& c : kCommands)
        if (c.name == s.words[0]) cmd = &c;
      try {
        if (cmd->setting) {
          if (pc_)
            throw ScriptError{"\"" + s.words[0] +
                              "\" is a setting: it must come before the first timed command"};
        } else {
          if (!pc_) power_on();
          machine().run_until(s.when);
        }
        (this->*cmd->act)(s);
      } catch (const ScriptError& e) {
        throw ScriptError{name_ + ":" + std::to_string(s.line) + ": " + e.message};
      }
    }
    if (!pc_) power_on();
  } catch (const ScriptError& e) {
    out_ << e.message << "\n";
    status = 2;
  } catch (const pc::UndefinedCode& e) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "the simulated PC crashed: no code at %04X:%04X", e.where.segment,
                  e.where.offset);
    out_ << name_ << ": " << msg << "\n";
    status = 1;
  } catch (const std::exception& e) {
    out_ << name_ << ": the simulated PC stopped: " << e.what() << "\n";
    status = 1;
  }
  // A run that stopped early still leaves its trace and sound, up to where it stopped.
  finish_outputs();
  if (status) return status;
  if (pc_->temporary_drive() && options_.keep_drive)
    out_ << "drive C: kept at " << pc_->drive_path().string() << "\n";
  if (failures_) out_ << name_ << ": " << failures_ << " expectation(s) failed\n";
  return failures_ ? 1 : 0;
}

void Runner::power_on() {
  try {
    pc_ = std::make_unique<Pc>(options_);
  } catch (const std::exception& e) {
    throw ScriptError{e.what()};
  }
  outputs_ = std::make_unique<RunOutputs>(output_paths_);
  outputs_->power_on(machine(), options_.line_port, trace_pictures_);
}

void Runner::finish_outputs() {
  if (!outputs_) return;
  for (const std::string& e : outputs_->finish(machine(), pc_->line())) {
    out_ << name_ << ": " << e << "\n";
    ++failures_;
  }
}

// --- Pictures

void Runner::picture(const Step& s) {
  try {
    outputs_->screen_picture(path_of(s.words[1]), machine().video);
  } catch (const std::runtime_error& e) {
    throw ScriptError{e.what()};
  }
}

void Runner::trace_picture(const Step& s) {
  pc::Ticks from = s.words.size() >= 3 ? pc::seconds(parse_seconds(s.words[2])) : 0;
  pc::Ticks to = s.words.size() == 4 ? pc::seconds(parse_seconds(s.words[3])) : machine().now();
  if (to > machine().now()) throw ScriptError{"trace-picture cannot show what has not happened yet"};
  if (from >= to) throw ScriptError{"trace-picture needs a stretch of time: FROM before TO and before now"};
  try {
    outputs_->trace_picture(path_of(s.words[1]), machine(), pc_->line(), from, to);
  } catch (const std::runtime_error& e) {
    throw ScriptError{e.what()};
  }
}

std::string Runner::where(const Step& s) const {
  char t[48];
  std::snprintf(t, sizeof t, "at %.3f s", pc::to_seconds(pc_->machine().now()));
  return name_ + ":" + std::to_string(s.line) + ": " + t;
}

void Runner::check(const Step& s, bool ok, const std::string& what, const std::string& expected,
                   const std::string& found) {
  if (ok) return;
  ++failures_;
  out_ << where(s) << ": " << what << ": expected " << expected << ", found " << found << "\n";
}

// --- Settings

void Runner::set_date(const Step& s) {
  int y = 0, m = 0, d = 0;
  char extra = 0;
  if (std::sscanf(s.words[1].c_str(), "%d-%d-%d%c", &y, &m, &d, &extra) != 3 ||
      !std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                   std::chrono::day{static_cast<unsigned>(d)}}
           .ok() ||
      y < 1980 || y > 2099)
    throw ScriptError{"\"" + s.words[1] + "\" is not a date YYYY-MM-DD from 1980 to 2099"};
  options_.boot_date = {y, m, d};
}

void Runner::set_time(const Step& s) {
  int h = 0, m = 0, sec = 0;
  char extra = 0;
  if (std::sscanf(s.words[1].c_str(), "%d:%d:%d%c", &h, &m, &sec, &extra) != 3 || h < 0 || h > 23 || m < 0 ||
      m > 59 || sec < 0 || sec > 59)
    throw ScriptError{"\"" + s.words[1] + "\" is not a time HH:MM:SS"};
  options_.machine.boot_seconds = static_cast<std::uint32_t>(h * 3600 + m * 60 + sec);
}

void Runner::set_machine(const Step& s) {
  std::string v = lower(s.words[1]);
  if (v == "at")
    options_.machine.machine_class = pc::MachineClass::AT;
  else if (v == "xt")
    options_.machine.machine_class = pc::MachineClass::XT;
  else
    throw ScriptError{"the machine is AT or XT, not \"" + s.words[1] + "\""};
}

void Runner::set_monochrome(const Step& s) {
  options_.machine.monochrome = s.words.size() < 2 || parse_on_off(s.words[1]);
}

void Runner::set_drive(const Step& s) {
  std::filesystem::path p = s.words[1];
  options_.drive_c = p.is_absolute() ? p : base_ / p;
}

void Runner::set_line_port(const Step& s) {
  long n = parse_number(s.words[1]);
  if (n < 1 || n > 4) throw ScriptError{"the line port is 1 to 4 (COM1 to COM4)"};
  options_.line_port = static_cast<int>(n);
}

// --- Actions

void Runner::keystroke(pc::KeyStroke k) {
  typing_until_ = machine().keyboard.type_at(std::max(typing_until_, machine().now()), k);
}

void Runner::type(const Step& s) {
  for (char c : s.words[1]) {
    auto k = pc::keystroke_for(c);
    if (!k) throw ScriptError{"no key types " + as_text(std::string(1, c)) + " (use key for named keys)"};
    keystroke(*k);
  }
}

void Runner::key(const Step& s) {
  for (std::size_t i = 1; i < s.words.size(); ++i) {
    auto k = parse_key(s.words[i]);
    if (!k) throw ScriptError{"unknown key \"" + s.words[i] + "\""};
    keystroke(*k);
  }
}

void Runner::screen(const Step& s) {
  char t[48];
  std::snprintf(t, sizeof t, "%.3f s", pc::to_seconds(machine().now()));
  out_ << "--- screen at " << t << " (line " << s.line << ") ---\n";
  for (const auto& line : pc_->screen_lines()) out_ << line << "\n";
  out_ << "---\n";
}

void Runner::expect(const Step& s) {
  std::string what = lower(s.words[1]);
  if (what == "screen") return expect_screen(s);
  if (what == "file") return expect_file(s);
  if (what == "port") return expect_port(s);
  if (what == "dialled") return expect_dialled(s);
  throw ScriptError{"expect screen, file, port or dialled, not \"" + s.words[1] + "\""};
}

void Runner::expect_screen(const Step& s) {
  if (s.words.size() != 5) throw ScriptError{"expect screen ROW COLUMN \"TEXT\""};
  long row = parse_number(s.words[2]), col = parse_number(s.words[3]);
  const std::string& want = s.words[4];
  long columns = machine().video.columns();
  if (row >= machine().video.rows() || col > columns || static_cast<long>(want.size()) > columns - col)
    throw ScriptError{"the text does not fit on the screen at " + s.words[2] + "," + s.words[3]};
  std::string found =
      machine().video.row_text(static_cast<int>(row)).substr(static_cast<std::size_t>(col), want.size());
  check(s, found == want, "screen " + s.words[2] + "," + s.words[3], as_text(want), as_text(found));
}

void Runner::expect_file(const Step& s) {
  if (s.words.size() < 4)
    throw ScriptError{"expect file PATH size N | bytes OFFSET \"HEX\" | contents \"TEXT\" | missing"};
  const std::string& path = s.words[2];
  std::string how = lower(s.words[3]);
  auto at = pc_->dos().drive().resolve(path);
  std::string contents;
  bool exists = at.ok() && at.kind == pc::HostDrive::Kind::kFile;
  if (exists) {
    std::ifstream f(at.host, std::ios::binary);
    contents.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::string what = "file " + path;
  if (how == "missing") {
    if (s.words.size() != 4) throw ScriptError{"expect file PATH missing"};
    check(s, !exists, what, "no file", std::to_string(contents.size()) + " bytes");
    return;
  }
  if (s.words.size() != 5 && !(how == "bytes" && s.words.size() == 6))
    throw ScriptError{"wrong arguments for expect file ... " + how};
  if (!exists) {
    check(s, false, what, how, "no file");
    return;
  }
  if (how == "size") {
    long n = parse_number(s.words[4]);
    check(s, static_cast<long>(contents.size()) == n, what + " size", s.words[4],
          std::to_string(contents.size()));
  } else if (how == "contents") {
    check(s, contents == s.words[4], what + " contents", as_text(s.words[4]), as_text(contents));
  } else if (how == "bytes") {
    if (s.words.size() != 6) throw ScriptError{"expect file PATH bytes OFFSET \"HEX HEX ...\""};
    auto offset = static_cast<std::size_t>(parse_number(s.words[4]));
    std::string want_hex, found_hex;
    std::istringstream hex(s.words[5]);
    std::size_t n = 0;
    bool same = true;
    for (std::string b; hex >> b; ++n) {
      long v = parse_number(b, 16);
      if (v > 0xFF) throw ScriptError{"\"" + b + "\" is not a byte"};
      char buf[8];
      std::snprintf(buf, sizeof buf, "%s%02X", n ? " " : "", static_cast<unsigned>(v));
      want_hex += buf;
      if (offset + n < contents.size()) {
        std::snprintf(buf, sizeof buf, "%s%02X", n ? " " : "",
                      static_cast<unsigned char>(contents[offset + n]));
        found_hex += buf;
        same = same && static_cast<unsigned char>(contents[offset + n]) == v;
      } else {
        found_hex += n ? " --" : "--";
        same = false;
      }
    }
    check(s, same, what + " bytes at " + s.words[4], want_hex, found_hex);
  } else {
    throw ScriptError{"expect file PATH size, bytes, contents or missing, not \"" + s.words[3] + "\""};
  }
}

void Runner::expect_port(const Step& s) {
  if (s.words.size() != 4) throw ScriptError{"expect port PORT VALUE (both hex)"};
  long port = parse_number(s.words[2], 16), value = parse_number(s.words[3], 16);
  if (port > 0xFFFF || value > 0xFF) throw ScriptError{"a port is 0 to FFFF and its value a byte"};
  std::uint8_t found = machine().ports.peek(static_cast<std::uint16_t>(port));
  char want[8], got[8];
  std::snprintf(want, sizeof want, "%02X", static_cast<unsigned>(value));
  std::snprintf(got, sizeof got, "%02X", found);
  check(s, found == value, "port " + s.words[2], want, got);
}

void Runner::fault(const Step& s) {
  auto& f = pc_->dos().drive().faults();
  std::string what = lower(s.words[1]);
  if (what == "free")
    f.free_bytes = static_cast<std::uint64_t>(parse_number(s.words[2]));
  else if (what == "read-only")
    f.read_only_directories = parse_on_off(s.words[2]);
  else if (what == "read-error")
    f.read_error = parse_on_off(s.words[2]);
  else
    throw ScriptError{"fault free BYTES | read-only on|off | read-error on|off"};
}

void Runner::run_until(const Step& s) {
  if (s.words.size() == 2) {
    pc::Ticks t = pc::seconds(parse_seconds(s.words[1]));
    if (t < machine().now()) throw ScriptError{"run " + s.words[1] + " is in the past"};
    machine().run_until(t);
  }
}

// --- The telephone line

std::shared_ptr<const phone::Recording> Runner::recording(const std::string& path) const {
  std::filesystem::path p = path;
  try {
    SoundFile f = read_sound(p.is_absolute() ? p : base_ / p);
    return std::make_shared<phone::Recording>(std::move(f.samples), f.rate);
  } catch (const std::exception& e) {
    throw ScriptError{e.what()};
  }
}

void Runner::call(const Step& s) {
  phone::IncomingCall c;
  c.number = s.words[1];
  if ((s.words.size() - 2) % 2) throw ScriptError{"call NUMBER takes its options as pairs: OPTION VALUE"};
  for (std::size_t i = 2; i < s.words.size(); i += 2) {
    std::string opt = lower(s.words[i]);
    const std::string& v = s.words[i + 1];
    if (opt == "category") {
      if (v.size() != 1) throw ScriptError{"the category is one digit"};
      c.category = v[0];
    } else if (opt == "rings") {
      c.rings = static_cast<int>(parse_number(v));
    } else if (opt == "start") {
      std::string m = lower(v);
      if (m != "answer" && m != "request") throw ScriptError{"start answer or start request"};
      c.start = m == "answer" ? phone::StartMode::at_answer : phone::StartMode::on_request;
    } else if (opt == "frames") {
      c.frames_per_request = static_cast<int>(parse_number(v));
    } else if (opt == "wait") {
      c.request_wait = pc::seconds(parse_seconds(v));
    } else if (opt == "delay") {
      c.send_delay = pc::seconds(parse_seconds(v));
    } else if (opt == "level") {
      c.level_dbm0 = parse_signed(v);
    } else if (opt == "snr") {
      c.snr_db = parse_signed(v);
    } else if (opt == "error") {
      c.frequency_error = parse_signed(v) / 100;
    } else if (opt == "twist") {
      c.twist_db = parse_signed(v);
    } else if (opt == "ring-on") {
      c.ring_on = pc::seconds(parse_seconds(v));
    } else if (opt == "ring-off") {
      c.ring_off = pc::seconds(parse_seconds(v));
    } else if (opt == "talk") {
      c.talk = pc::seconds(parse_seconds(v));
    } else if (opt == "voice") {
      c.voice = recording(v);
    } else {
      throw ScriptError{"unknown call option \"" + s.words[i] + "\""};
    }
  }
  try {
    pc_->line().place_call(c);
  } catch (const std::invalid_argument& e) {
    throw ScriptError{e.what()};
  }
}

void Runner::handset(const Step& s) {
  std::string v = lower(s.words[1]);
  if (v == "lift")
    pc_->line().lift_handset();
  else if (v == "replace")
    pc_->line().replace_handset();
  else
    throw ScriptError{"handset lift or handset replace"};
}

void Runner::number(const Step& s) {
  phone::DialBehaviour b;
  std::string what = lower(s.words[2]);
  if (what == "busy")
    b.outcome = phone::Outcome::busy;
  else if (what == "ringback")
    b.outcome = phone::Outcome::ringback;
  else if (what == "silence")
    b.outcome = phone::Outcome::silence;
  else
    throw ScriptError{"number DIGITS busy|ringback|silence, not \"" + s.words[2] + "\""};
  if ((s.words.size() - 3) % 2) throw ScriptError{"number DIGITS takes its options as pairs: OPTION VALUE"};
  for (std::size_t i = 3; i < s.words.size(); i += 2) {
    std::string opt = lower(s.words[i]);
    const std::string& v = s.words[i + 1];
    if (opt == "on") {
      b.busy_on = b.ringback_on = pc::seconds(parse_seconds(v));
    } else if (opt == "off") {
      b.busy_off = b.ringback_off = pc::seconds(parse_seconds(v));
    } else if (opt == "answer") {
      b.answer_after_rings = static_cast<int>(parse_number(v));
    } else if (opt == "talk") {
      b.talk = pc::seconds(parse_seconds(v));
    } else if (opt == "voice") {
      b.voice = recording(v);
    } else {
      throw ScriptError{"unknown number option \"" + s.words[i] + "\""};
    }
  }
  try {
    if (s.words[1] == "*")
      pc_->line().set_unknown_number(b);
    else
      pc_->line().set_number(s.words[1], b);
  } catch (const std::invalid_argument& e) {
    throw ScriptError{e.what()};
  }
}

void Runner::expect_dialled(const Step& s) {
  if (s.words.size() != 3) throw ScriptError{"expect dialled \"DIGITS\""};
  std::string found = pc_->line().last_dialled();
  check(s, found == s.words[2], "dialled", as_text(s.words[2]), as_text(found));
}

}  // namespace

std::optional<pc::KeyStroke> parse_key(std::string_view name) {
  pc::KeyStroke k;
  for (;;) {
    auto plus = name.find('+');
    if (plus == std::string_view::npos || plus + 1 == name.size()) break;  // "+" alone is the key
    std::string m = lower(name.substr(0, plus));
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
  std::string key = lower(name);
  for (const auto& n : kNamedKeys) {
    if (n.name == key) {
      k.scan = n.scan;
      return k;
    }
  }
  if (name.size() != 1) return std::nullopt;
  // A character key: letters by their key whatever their case (Shift+ says the case).
  auto c = pc::keystroke_for(key[0]);
  if (!c) return std::nullopt;
  k.scan = c->scan;
  k.modifiers |= c->modifiers;
  return k;
}

int run_script(std::string_view text, std::string_view name, std::ostream& out) {
  return Runner(name, out, std::filesystem::current_path()).run(text);
}

int run_script_file(const std::string& path, std::ostream& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    out << path << ": cannot read the script\n";
    return 2;
  }
  std::string text{std::istreambuf_iterator<char>(f), {}};
  auto base = std::filesystem::absolute(path).parent_path();
  return Runner(path, out, base).run(text);
}

}  // namespace zib::app
