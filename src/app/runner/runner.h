// The scenario runner: the simulated PC headless in virtual time, driven by a script.
//
// A script is a list of lines, each one command with its arguments; "#" starts a comment, a text
// with spaces goes in double quotes (\" \\ and \xHH inside). A command runs at a time in seconds:
// "at T cmd" at T after power-on, "after D cmd" D after the previous command, a bare "cmd" at the
// time of the previous one. The machine runs until that time, stands still while the command acts,
// and goes on. The settings (date, time, machine, monochrome, drive, keep-drive, line-port,
// autoexec) come before the first timed command, which powers the PC on. Each command is one row of
// a table (scenario.h), so that a command is added in one place; the README lists them.
//
// A failed expectation prints what was expected and what was found, with its line and time, and the
// run goes on; the run then ends with status 1. A malformed script ends with status 2.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "pc/keyboard.h"

namespace zib::app {

// A key as scripts name it: Enter, Esc, Tab, Backspace, Space, F1-F12, Up, Down, Left, Right, PgUp,
// PgDn, Home, End, Ins, Del or a character key, after any of Shift+, Ctrl+ and Alt+ (any case).
std::optional<pc::KeyStroke> parse_key(std::string_view name);

// Runs a script; name is what messages call it. Returns the exit status.
int run_script(std::string_view text, std::string_view name, std::ostream& out);
int run_script_file(const std::string& path, std::ostream& out);

}  // namespace zib::app
