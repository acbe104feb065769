// A script's run as its commands see it, and the tables that name the commands.
//
// A command is a row {name, setting, argument counts, handler}: adding one is writing its handler
// and putting its row in the table of its file (commands.cpp for the settings and the machine,
// expectations.cpp, telephone.cpp). Options given as OPTION VALUE pairs and the kinds of a command
// (expect screen, expect file ...) are tables of the same kind.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/outputs/run_outputs.h"
#include "app/pc_setup.h"
#include "app/runner/receptions.h"
#include "app/runner/script.h"
#include "pc/keyboard.h"

namespace zib::app::runner {

class Scenario {
 public:
  Scenario(std::string_view name, std::ostream& out, std::filesystem::path base)
      : name_(name), out_(out), base_(std::move(base)) {}

  // Settings: what the commands before power-on fill in.
  PcOptions options;
  OutputPaths output_paths;
  std::filesystem::path receptions_path;  // the receptions log (receptions.h), when given
  bool trace_pictures = false;            // the script draws traces: record from power-on
  Phosphor phosphor = Phosphor::kGrey;

  const std::string& name() const { return name_; }
  std::ostream& out() { return out_; }

  bool powered() const { return pc_ != nullptr; }
  void power_on();
  void finish_outputs();  // writes the trace and sound files; a failure to write counts as failed
  pc::Machine& machine() { return pc_->machine(); }
  pc::Dos& dos() { return pc_->dos(); }
  phone::Line& line() { return pc_->line(); }
  const Pc& pc() const { return *pc_; }
  RunOutputs& outputs() { return *outputs_; }
  int failures() const { return failures_; }

  // A file the script names, relative to the script's folder.
  std::filesystem::path path_of(const std::string& p) const;
  std::shared_ptr<const phone::Recording> recording(const std::string& path) const;

  // Types a key after the keys typed before it.
  void keystroke(pc::KeyStroke k);
  // Enters a character code after the keys typed before it: Alt held, the code on the keypad.
  void enter_code(std::uint8_t code);

  // Counts and reports a failed expectation.
  void check(const Step& s, bool ok, const std::string& what, const std::string& expected,
             const std::string& found);

 private:
  std::string name_;
  std::ostream& out_;
  std::filesystem::path base_;
  std::unique_ptr<Pc> pc_;
  std::unique_ptr<RunOutputs> outputs_;
  std::unique_ptr<ReceptionLog> receptions_;
  pc::Ticks typing_until_ = 0;
  int failures_ = 0;
};

struct Command {
  std::string_view name;
  bool setting;  // comes before the PC is powered on
  std::size_t min_args, max_args;
  void (*act)(Scenario&, const Step&);
};

std::span<const Command> machine_commands();      // settings, keys, screen, faults, time, pictures
std::span<const Command> expectation_commands();  // expect ...
std::span<const Command> telephone_commands();    // the line: calls, the handset, dialled numbers

// The row of a table whose name is the word, or null.
template <class Table>
auto find_row(const Table& table, std::string_view word) -> decltype(&*std::begin(table)) {
  for (const auto& row : table)
    if (row.name == word) return &row;
  return nullptr;
}

// The names of a table's rows for a message: "a, b or c" with (", ", " or "), "a|b|c" with ("|", "|").
template <class Table>
std::string row_names(const Table& table, std::string_view between, std::string_view before_last) {
  std::string out;
  std::size_t n = std::size(table), i = 0;
  for (const auto& row : table) {
    if (i) out += i + 1 == n ? before_last : between;
    out += row.name;
    ++i;
  }
  return out;
}

// One OPTION VALUE pair of a command, e.g. "rings 3" of a call.
template <class Target>
struct Option {
  std::string_view name;
  void (*set)(Target&, const std::string& value, const Scenario&);
};

// Applies the OPTION VALUE pairs from words[first] on; usage names the command for the message.
template <class Target, class Table>
void read_options(const Step& s, std::size_t first, std::string_view usage, const Table& options,
                  Target& target, const Scenario& scenario) {
  if ((s.words.size() - first) % 2)
    throw ScriptError{std::string(usage) + " takes its options as pairs: OPTION VALUE"};
  for (std::size_t i = first; i < s.words.size(); i += 2) {
    const auto* option = find_row(options, lower(s.words[i]));
    if (!option) throw ScriptError{"unknown " + s.words[0] + " option " + shown_word(s.words[i])};
    option->set(target, s.words[i + 1], scenario);
  }
}

}  // namespace zib::app::runner
