#include "app/terminal/options.h"

#include <charconv>
#include <cstdio>

#include "app/pc_setup.h"
#include "app/terminal/panel.h"

namespace zib::app {

namespace {

bool parse_int(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// YYYY-MM-DD inside DOS's calendar, 1980 to 2099.
std::optional<BootDate> parse_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  BootDate d;
  if (!parse_int(s.substr(0, 4), d.year) || !parse_int(s.substr(5, 2), d.month) ||
      !parse_int(s.substr(8, 2), d.day))
    return std::nullopt;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 1980 || d.year > 2099 || d.month < 1 || d.month > 12) return std::nullopt;
  const int days = kDays[d.month - 1] + (d.month == 2 && leap(d.year));
  if (d.day < 1 || d.day > days) return std::nullopt;
  return d;
}

// HH:MM or HH:MM:SS, as seconds after midnight.
std::optional<std::uint32_t> parse_time(std::string_view s) {
  if (s.size() != 5 && s.size() != 8) return std::nullopt;
  int h, m, sec = 0;
  if (s[2] != ':' || !parse_int(s.substr(0, 2), h) || !parse_int(s.substr(3, 2), m)) return std::nullopt;
  if (s.size() == 8 && (s[5] != ':' || !parse_int(s.substr(6, 2), sec))) return std::nullopt;
  if (h > 23 || m > 59 || sec > 59 || h < 0 || m < 0 || sec < 0) return std::nullopt;
  return static_cast<std::uint32_t>(h * 3600 + m * 60 + sec);
}

std::optional<double> parse_speed(std::string_view s) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !(v >= 0.1 && v <= 100)) return std::nullopt;
  return v;
}

// The panel's keys as --help lists them: the key, then its text wrapped below 80 columns.
std::string panel_keys_text() {
  constexpr std::size_t kIndent = 10, kWidth = 79;
  std::string out = "Telephone panel keys, after Ctrl+]:\n";
  auto entry = [&](std::string_view key, std::string_view help) {
    std::string line = "  " + std::string(key);
    line.resize(kIndent, ' ');
    for (std::size_t at = 0; at < help.size();) {
      std::size_t end = help.size();
      if (end - at > kWidth - kIndent) {
        std::size_t space = help.rfind(' ', at + (kWidth - kIndent));
        if (space != std::string_view::npos && space > at) end = space;
      }
      line.append(help.substr(at, end - at));
      out += line + "\n";
      line.assign(kIndent, ' ');
      at = end + 1;
    }
  };
  for (const PrefixKey& p : prefix_keys()) entry(p.label.substr(0, p.label.find(' ')), p.help);
  entry("Ctrl+]", "Ctrl+] itself");
  return out;
}

}  // namespace

std::string usage_text() {
  return "Usage: zib [options]\n"
         "Runs the simulated PC in this terminal, paced to the clock, with ZIB installed on its\n"
         "telephone line. The telephone panel below the screen shows the line; its keys are typed\n"
         "after Ctrl+], as its bottom row shows.\n"
         "\n"
         "Options:\n"
         "  --drive DIR      host directory that is drive C: (default $XDG_DATA_HOME/zib or\n"
         "                   ~/.local/share/zib, set up the first time with C:\\ZIB and an\n"
         "                   AUTOEXEC running CD \\ZIB and ZIB 1; DIR must exist, empty\n"
         "                   or a drive: with an AUTOEXEC.BAT or a ZIB folder)\n"
         "  --port N         COM port 1-4 the line adapter is plugged into (default 1)\n"
         "  --machine AT|XT  machine class (default AT)\n" +
         adapter_option_help() +
         "  --mono           monochrome display adapter\n"
         "  --quiet          no sound (the speaker plays through the host's sound device)\n"
         "  --hear-line      play the line as the adapter hears it too\n"
         "  --phosphor P     the monochrome monitor's colour in pictures: grey, green or amber\n"
         "  --date Y-M-D     boot date, 1980-01-01 to 2099-12-31 (default: today)\n"
         "  --time H:M[:S]   boot time (default: now)\n"
         "  --speed F        virtual seconds per real second, 0.1 to 100 (default 1)\n"
         "  --picture FILE   where Ctrl+] P saves the screen as PNG (default zib-screen.png)\n"
         "  --trace FILE     write a VCD trace of the port, speaker and line when zib ends\n"
         "  --sound FILE     write the speaker's sound as WAV when zib ends\n"
         "  --line-sound FILE  write the line's sound as the adapter hears it, as WAV\n"
         "  --help           this text\n"
         "\n" +
         panel_keys_text() +
         "\n"
         "Usage: zib run SCRIPT\n"
         "Runs a scenario script headless in virtual time (the README describes the language).\n"
         "\n"
         "Host tools (each says more with --help):\n"
         "  zib decode FILE...   ZIB's reading of recorded caller-number audio, beside a linear receiver's\n"
         "  zib log [FILE]       the call log, one line per call (--csv, --json)\n"
         "  zib book list|export|import   the phone book as a table, to and from CSV\n";
}

ParsedOptions parse_options(const std::vector<std::string_view>& args) {
  ParsedOptions r;
  Options& o = r.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    bool has_value = false;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    auto need_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        r.error = std::string(arg) + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto bad = [&](const char* what) {
      r.error = "bad " + std::string(arg) + " '" + std::string(value) + "': " + what;
      return r;
    };

    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--mono") {
      o.monochrome = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--hear-line") {
      o.hear_line = true;
    } else if (arg == "--phosphor") {
      if (!need_value()) return r;
      auto p = phosphor_named(value);
      if (!p) return bad("expected grey, green or amber");
      o.phosphor = *p;
    } else if (arg == "--drive") {
      if (!need_value()) return r;
      if (value.empty()) return bad("empty path");
      o.drive = std::filesystem::path(value);
    } else if (arg == "--port") {
      if (!need_value()) return r;
      if (!parse_int(value, o.port) || o.port < 1 || o.port > 4) return bad("expected 1 to 4");
    } else if (arg == "--machine") {
      if (!need_value()) return r;
      if (value == "AT" || value == "at") {
        o.machine_class = pc::MachineClass::AT;
      } else if (value == "XT" || value == "xt") {
        o.machine_class = pc::MachineClass::XT;
      } else {
        return bad("expected AT or XT");
      }
    } else if (arg == "--adapter") {
      if (!need_value()) return r;
      auto kind = phone::adapter_named(value);
      if (!kind) return bad(("expected " + adapter_choices()).c_str());
      o.adapter = *kind;
    } else if (arg == "--date") {
      if (!need_value()) return r;
      o.date = parse_date(value);
      if (!o.date) return bad("expected YYYY-MM-DD between 1980 and 2099");
    } else if (arg == "--time") {
      if (!need_value()) return r;
      o.time_seconds = parse_time(value);
      if (!o.time_seconds) return bad("expected HH:MM or HH:MM:SS");
    } else if (arg == "--picture" || arg == "--trace" || arg == "--sound" || arg == "--line-sound") {
      if (!need_value()) return r;
      if (value.empty()) return bad("empty path");
      (arg == "--picture" ? o.picture
       : arg == "--trace" ? o.trace
       : arg == "--sound" ? o.sound
                          : o.line_sound) = std::filesystem::path(value);
    } else if (arg == "--speed") {
      if (!need_value()) return r;
      auto s = parse_speed(value);
      if (!s) return bad("expected a number from 0.1 to 100");
      o.speed = *s;
    } else {
      r.error = "unknown option '" + std::string(args[i]) + "'";
      return r;
    }
    if (has_value &&
        (arg == "--help" || arg == "-h" || arg == "--mono" || arg == "--quiet" || arg == "--hear-line")) {
      r.error = std::string(arg) + " takes no value";
      return r;
    }
  }
  return r;
}

std::filesystem::path default_drive(const char* xdg_data_home, const char* home) {
  if (xdg_data_home && *xdg_data_home && std::filesystem::path(xdg_data_home).is_absolute())
    return std::filesystem::path(xdg_data_home) / "zib";
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "zib";
  return {};
}

}  // namespace zib::app
