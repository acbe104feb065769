#include "app/runner/scenario.h"

#include <cstdio>
#include <ostream>

#include "app/outputs/sound.h"

namespace zib::app::runner {

void Scenario::power_on() {
  try {
    pc_ = std::make_unique<Pc>(options);
  } catch (const std::exception& e) {
    throw ScriptError{e.what()};
  }
  if (std::string why = unwritable_reason(output_paths); !why.empty()) throw ScriptError{why};
  if (!receptions_path.empty()) {
    if (std::string why = unwritable_reason(receptions_path); !why.empty()) throw ScriptError{why};
    receptions_ = std::make_unique<ReceptionLog>(*pc_, receptions_path);
  }
  outputs_ = std::make_unique<RunOutputs>(output_paths, phosphor);
  outputs_->power_on(machine(), options.line_port, trace_pictures);
  line().keep_history(outputs_->line_history());
}

void Scenario::finish_outputs() {
  if (!outputs_) return;
  for (const std::string& e : outputs_->finish(machine(), line())) {
    out_ << name_ << ": " << e << "\n";
    ++failures_;
  }
  for (const auto& path : outputs_->written()) out_ << "wrote " << path.string() << "\n";
}

std::filesystem::path Scenario::path_of(const std::string& p) const {
  std::filesystem::path path(p);
  return path.is_absolute() ? path : base_ / path;
}

std::shared_ptr<const phone::Recording> Scenario::recording(const std::string& path) const {
  try {
    SoundFile f = read_sound(path_of(path));
    return std::make_shared<phone::Recording>(std::move(f.samples), f.rate);
  } catch (const std::exception& e) {
    throw ScriptError{e.what()};
  }
}

void Scenario::keystroke(pc::KeyStroke k) {
  typing_until_ = machine().keyboard.type_at(std::max(typing_until_, machine().now()), k);
}

void Scenario::enter_code(std::uint8_t code) {
  typing_until_ =
      machine().keyboard.send_at(std::max(typing_until_, machine().now()), pc::alt_keypad_codes(code));
}

void Scenario::check(const Step& s, bool ok, const std::string& what, const std::string& expected,
                     const std::string& found) {
  if (ok) return;
  ++failures_;
  char t[48];
  std::snprintf(t, sizeof t, "at %.3f s", pc::to_seconds(machine().now()));
  out_ << name_ << ":" << s.line << ": " << t << ": " << what << ": expected " << expected << ", found "
       << found << "\n";
}

}  // namespace zib::app::runner
