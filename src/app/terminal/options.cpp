#include "app/terminal/options.h"

#include "app/terminal/panel.h"
#include "app/values.h"

namespace zib::app {

namespace {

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
         values::option_help("--adapter", "A", values::adapter_help()) +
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
    auto bad = [&](const std::string& what) {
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
      auto p = values::phosphor(value);
      if (!p) return bad("expected " + std::string(values::kPhosphors));
      o.phosphor = *p;
    } else if (arg == "--drive") {
      if (!need_value()) return r;
      if (value.empty()) return bad("empty path");
      o.drive = std::filesystem::path(value);
    } else if (arg == "--port") {
      if (!need_value()) return r;
      auto port = values::com_port(value);
      if (!port) return bad("expected 1 to 4");
      o.port = *port;
    } else if (arg == "--machine") {
      if (!need_value()) return r;
      auto m = values::machine_class(value);
      if (!m) return bad("expected " + std::string(values::kMachineClasses));
      o.machine_class = *m;
    } else if (arg == "--adapter") {
      if (!need_value()) return r;
      auto kind = values::adapter(value);
      if (!kind) return bad("expected " + values::adapter_choices());
      o.adapter = *kind;
    } else if (arg == "--date") {
      if (!need_value()) return r;
      auto d = values::date(value);
      if (!d)
        return bad("expected YYYY-MM-DD between " + std::to_string(values::kFirstYear) + " and " +
                   std::to_string(values::kLastYear));
      o.date = BootDate{d->year, d->month, d->day};
    } else if (arg == "--time") {
      if (!need_value()) return r;
      o.time_seconds = values::time_of_day(value);
      if (!o.time_seconds) return bad("expected " + std::string(values::kTimeForm));
    } else if (arg == "--picture" || arg == "--trace" || arg == "--sound" || arg == "--line-sound") {
      if (!need_value()) return r;
      if (value.empty()) return bad("empty path");
      (arg == "--picture" ? o.picture
       : arg == "--trace" ? o.trace
       : arg == "--sound" ? o.sound
                          : o.line_sound) = std::filesystem::path(value);
    } else if (arg == "--speed") {
      if (!need_value()) return r;
      auto s = values::speed(value);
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
