#include "app/terminal/options.h"

#include <span>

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

// One option of zib: its name (and a short one), the word --help shows for its value (none for a
// switch), its help, and what it does with its value, saying what it expected when it refuses one.
// The table serves the parsing, --help and the checks alike: a switch takes no value, any other
// option needs one. An option is added here and nowhere else.
struct OptionRow {
  std::string_view name;
  std::string_view value;
  std::string_view help;  // lines after the first are indented under it
  std::string (*apply)(Options&, std::string_view value);
  std::string_view short_name = {};
};

// A parsed value into its option, or what the option expected.
template <class T, class Into>
std::string take(const std::optional<T>& parsed, Into& into, std::string_view expected) {
  if (!parsed) return "expected " + std::string(expected);
  into = *parsed;
  return {};
}

template <bool Options::*Switch>
std::string set(Options& o, std::string_view) {
  o.*Switch = true;
  return {};
}

template <std::filesystem::path Options::*Path>
std::string take_path(Options& o, std::string_view value) {
  if (value.empty()) return "empty path";
  o.*Path = std::filesystem::path(value);
  return {};
}

std::span<const OptionRow> option_rows() {
  static const std::string adapter_help = values::adapter_help();
  static const OptionRow kRows[] = {
      {"--drive", "DIR",
       "host directory that is drive C: (default $XDG_DATA_HOME/zib or\n"
       "~/.local/share/zib, set up the first time with C:\\ZIB and an\n"
       "AUTOEXEC running CD \\ZIB and ZIB 1; DIR must exist, empty\n"
       "or a drive: with an AUTOEXEC.BAT or a ZIB folder)",
       take_path<&Options::drive>},
      {"--port", "N", "COM port 1-4 the line adapter is plugged into (default 1)",
       [](Options& o, std::string_view v) { return take(values::com_port(v), o.port, "1 to 4"); }},
      {"--machine", "AT|XT", "machine class (default AT)",
       [](Options& o, std::string_view v) {
         return take(values::machine_class(v), o.machine_class, values::kMachineClasses);
       }},
      {"--adapter", "A", adapter_help,
       [](Options& o, std::string_view v) {
         return take(values::adapter(v), o.adapter, values::adapter_choices());
       }},
      {"--mono", "", "monochrome display adapter", set<&Options::monochrome>},
      {"--quiet", "", "no sound (the speaker plays through the host's sound device)", set<&Options::quiet>},
      {"--hear-line", "", "play the line as the adapter hears it too", set<&Options::hear_line>},
      {"--phosphor", "P", "the monochrome monitor's colour in pictures: grey, green or amber",
       [](Options& o, std::string_view v) {
         return take(values::phosphor(v), o.phosphor, values::kPhosphors);
       }},
      {"--date", "Y-M-D", "boot date, 1980-01-01 to 2099-12-31 (default: today)",
       [](Options& o, std::string_view v) {
         const auto d = values::date(v);
         return take(d ? std::optional(BootDate{d->year, d->month, d->day}) : std::nullopt, o.date,
                     "YYYY-MM-DD between " + std::to_string(values::kFirstYear) + " and " +
                         std::to_string(values::kLastYear));
       }},
      {"--time", "H:M[:S]", "boot time (default: now)",
       [](Options& o, std::string_view v) {
         return take(values::time_of_day(v), o.time_seconds, values::kTimeForm);
       }},
      {"--speed", "F", "virtual seconds per real second, 0.1 to 100 (default 1)",
       [](Options& o, std::string_view v) {
         return take(values::speed(v), o.speed, "a number from 0.1 to 100");
       }},
      {"--picture", "FILE", "where Ctrl+] P saves the screen as PNG (default zib-screen.png)",
       take_path<&Options::picture>},
      {"--trace", "FILE", "write a VCD trace of the port, speaker and line when zib ends",
       take_path<&Options::trace>},
      {"--sound", "FILE", "write the speaker's sound as WAV when zib ends", take_path<&Options::sound>},
      {"--line-sound", "FILE", "write the line's sound as the adapter hears it, as WAV",
       take_path<&Options::line_sound>},
      {"--help", "", "this text", set<&Options::help>, "-h"},
  };
  return kRows;
}

const OptionRow* find_option(std::string_view arg) {
  for (const OptionRow& row : option_rows())
    if (arg == row.name || (!row.short_name.empty() && arg == row.short_name)) return &row;
  return nullptr;
}

}  // namespace

std::string usage_text() {
  std::string options;
  for (const OptionRow& row : option_rows()) options += values::option_help(row.name, row.value, row.help);
  return "Usage: zib [options]\n"
         "Runs the simulated PC in this terminal, paced to the clock, with ZIB installed on its\n"
         "telephone line. The telephone panel below the screen shows the line; its keys are typed\n"
         "after Ctrl+], as its bottom row shows.\n"
         "\n"
         "Options:\n" +
         options + "\n" + panel_keys_text() +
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
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    bool has_value = false;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const OptionRow* row = find_option(arg);
    if (!row) {
      r.error = "unknown option '" + std::string(args[i]) + "'";
      return r;
    }
    if (row->value.empty() && has_value) {
      r.error = std::string(arg) + " takes no value";
      return r;
    }
    if (!row->value.empty() && !has_value) {
      if (i + 1 >= args.size()) {
        r.error = std::string(arg) + " needs a value";
        return r;
      }
      value = args[++i];
    }
    if (std::string why = row->apply(r.options, value); !why.empty()) {
      r.error = "bad " + std::string(arg) + " '" + std::string(value) + "': " + why;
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
