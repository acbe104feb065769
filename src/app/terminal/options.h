// The command line of the interactive front end, and where drive C: lives by default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/outputs/screen_picture.h"
#include "pc/clock.h"
#include "phone/line_adapter.h"

namespace zib::app {

struct BootDate {
  int year = 1994, month = 1, day = 1;
  bool operator==(const BootDate&) const = default;
};

struct Options {
  std::filesystem::path drive;  // empty: the user's data directory
  int port = 1;                 // COM port the line adapter is plugged into
  pc::MachineClass machine_class = pc::MachineClass::AT;
  phone::AdapterKind adapter = phone::kDefaultAdapter;
  bool monochrome = false;
  Phosphor phosphor = Phosphor::kGrey;               // of the monochrome monitor, in pictures
  std::optional<BootDate> date;                      // empty: the host's
  std::optional<std::uint32_t> time_seconds;         // empty: the host's
  double speed = 1.0;                                // virtual seconds per wall-clock second
  std::filesystem::path picture = "zib-screen.png";  // where Ctrl+] P puts the screen
  std::filesystem::path trace, sound, line_sound;    // written at the end when given
  bool quiet = false;                                // no live sound
  bool hear_line = false;  // the line as the adapter hears it, mixed with the speaker
  bool help = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good
};

// Both read one table of the options, a row each (options.cpp): the parsing, the checks of a
// value and --help.
ParsedOptions parse_options(const std::vector<std::string_view>& args);
std::string usage_text();

// $XDG_DATA_HOME/zib, else $HOME/.local/share/zib; empty when neither is usable. A relative
// XDG_DATA_HOME is ignored, as the base-directory convention asks.
std::filesystem::path default_drive(const char* xdg_data_home, const char* home);

}  // namespace zib::app
