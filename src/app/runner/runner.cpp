// The runner's driver: a script into timed steps, each run at its time by its command's row.
#include "app/runner/runner.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/cp437.h"
#include "app/runner/scenario.h"

namespace zib::app {

namespace {

using runner::Command;
using runner::Scenario;
using runner::ScriptError;
using runner::Step;

// Searches the tables in the order given, so a name that stood in two of them would be found in
// the first. Gives nullptr for an unknown name.
const Command* find_command(std::string_view name) {
  for (auto table :
       {runner::machine_commands(), runner::expectation_commands(), runner::telephone_commands()})
    if (const auto* c = runner::find_row(table, name)) return c;
  return nullptr;
}

std::string at_line(const Scenario& r, int line, const std::string& message) {
  return r.name() + ":" + std::to_string(line) + ": " + message;
}

// Checks times, command names and argument counts for the whole script before anything runs, so
// such a mistake in the last line stops it before the PC is powered on. What the arguments mean is
// left to the commands when they run.
std::vector<Step> parse(const Scenario& r, std::string_view text) {
  std::vector<Step> steps;
  // The time of the latest step, carried from line to line. After a step at 5 s, "after" with 2 s
  // gives 7 s, and a following line without a time also runs at 7 s.
  pc::Ticks now = 0;
  int lineno = 0;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    ++lineno;
    try {
      // Strictly UTF-8, so that no byte can stand for another character (an overlong "/", a
      // surrogate half) and every word a message shows is text.
      if (auto at = utf8_fault(line))
        throw ScriptError{"byte " + std::to_string(*at + 1) + " of the line is not UTF-8"};
      auto words = runner::tokenize(line);
      if (words.empty()) continue;
      Step s;
      s.line = lineno;
      if (words[0] == "at" || words[0] == "after") {
        if (words.size() < 3) throw ScriptError{runner::shown_word(words[0]) + " needs a time and a command"};
        pc::Ticks t = runner::parse_time(words[1]);
        t = words[0] == "at" ? t : now + t;
        if (t < now)
          throw ScriptError{"at " + runner::shown_word(words[1]) + " is earlier than the command before"};
        if (t > pc::seconds(runner::kLongestRunSeconds))
          throw ScriptError{"after " + runner::shown_word(words[1]) + " goes past a century"};
        now = t;
        // Drops the two time words so that words[0] is the command, which the lookup, the argument
        // count and the commands themselves rely on.
        words.erase(words.begin(), words.begin() + 2);
      }
      s.when = now;
      const Command* cmd = find_command(words[0]);
      if (!cmd) throw ScriptError{"unknown command " + runner::shown_word(words[0])};
      std::size_t args = words.size() - 1;
      if (args < cmd->min_args || args > cmd->max_args)
        throw ScriptError{"wrong number of arguments for " + runner::shown_word(words[0])};
      s.words = std::move(words);
      steps.push_back(std::move(s));
    } catch (const ScriptError& e) {
      throw ScriptError{at_line(r, lineno, e.message)};
    }
  }
  return steps;
}

// Runs the parsed steps and gives the exit status: 0 when the run ended and its expectations held,
// 1 when one failed or the simulated PC stopped, and 2 for an error in the script.
int run(Scenario& r, std::string_view text) {
  int status = 0;
  try {
    auto steps = parse(r, text);
    // Gathered from the whole script before the first step, so that it is already known at
    // power-on, however late the trace-picture command comes.
    for (const auto& s : steps) r.trace_pictures |= s.words[0] == "trace-picture";
    for (const auto& s : steps) {
      const Command* cmd = find_command(s.words[0]);
      try {
        if (cmd->setting) {
          if (r.powered())
            throw ScriptError{runner::shown_word(s.words[0]) +
                              " is a setting: it must come before the first timed command"};
        } else {
          // The first command that is not a setting starts the PC, which is why a setting after it
          // is refused above.
          if (!r.powered()) r.power_on();
          // The machine catches up to the step's time before the command acts, so keys, faults and
          // expectations meet it in its state at that moment.
          r.machine().run_until(s.when);
          // Nothing reads the speaker's past but its sound file and the trace.
          if (!r.outputs().speaker_history())
            r.machine().system_port.forget_speaker_before(r.machine().now());
        }
        cmd->act(r, s);
      } catch (const ScriptError& e) {
        // Commands throw a bare message and the script line is added here. Errors from parse
        // already carry theirs and go straight to the outer handler.
        throw ScriptError{at_line(r, s.line, e.message)};
      }
    }
    // A script with nothing but settings still gets its PC, which the lines after finish_outputs
    // need.
    if (!r.powered()) r.power_on();
  } catch (const ScriptError& e) {
    r.out() << e.message << "\n";
    status = 2;
  } catch (const pc::UndefinedCode& e) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "the simulated PC crashed: no code at %04X:%04X", e.where.segment,
                  e.where.offset);
    r.out() << r.name() << ": " << msg << "\n";
    status = 1;
  } catch (const std::exception& e) {
    r.out() << r.name() << ": the simulated PC stopped: " << e.what() << "\n";
    status = 1;
  }
  // A run that stopped early still leaves its trace and sound, up to where it stopped.
  r.finish_outputs();
  // After an early stop there may be no PC at all, as when parsing failed, so r.pc() is used only
  // beyond this point.
  if (status) return status;
  if (r.pc().temporary_drive() && r.options.keep_drive)
    r.out() << "drive C: kept at " << r.pc().drive_path().string() << "\n";
  if (r.failures()) r.out() << r.name() << ": " << r.failures() << " expectation(s) failed\n";
  return r.failures() ? 1 : 0;
}

}  // namespace

// A script given as text works from the current directory, while run_script_file hands over the
// directory the script is in.
int run_script(std::string_view text, std::string_view name, std::ostream& out) {
  Scenario r(name, out, std::filesystem::current_path());
  return run(r, text);
}

int run_script_file(const std::string& path, std::ostream& out) {
  std::ifstream f(path, std::ios::binary);
  // An unreadable script gives the same status 2 as an error inside one.
  if (!f) {
    out << path << ": cannot read the script\n";
    return 2;
  }
  std::string text{std::istreambuf_iterator<char>(f), {}};
  Scenario r(path, out, std::filesystem::absolute(path).parent_path());
  return run(r, text);
}

}  // namespace zib::app
