#include "app/outputs/run_outputs.h"

#include <stdexcept>

#include "app/outputs/image.h"
#include "app/outputs/screen_picture.h"
#include "app/outputs/sound.h"
#include "app/outputs/trace_picture.h"

namespace zib::app {

void RunOutputs::power_on(pc::Machine& machine, int com_port, bool traces) {
  start_ = machine.now();
  if (traces || !paths_.trace.empty()) recorder_ = std::make_unique<TraceRecorder>(machine, com_port);
}

const ConsoleFont& RunOutputs::font() {
  if (!font_) font_ = ConsoleFont::load(kDefaultFontPath);
  return *font_;
}

void RunOutputs::screen_picture(const std::filesystem::path& path, const pc::Video& video) {
  write_png(path, draw_screen(snapshot(video), font()));
}

void RunOutputs::trace_picture(const std::filesystem::path& path, pc::Machine& machine,
                               const phone::Line& line, pc::Ticks from, pc::Ticks to) {
  if (!recorder_) throw std::logic_error("no trace is being recorded");
  to = std::min(to, machine.now());
  write_png(path, draw_trace(recorder_->trace(&line.timeline(), to), std::max(from, start_), to, font()));
}

std::vector<std::string> RunOutputs::finish(pc::Machine& machine, const phone::Line& line) {
  std::vector<std::string> errors;
  const pc::Ticks end = machine.now();
  auto attempt = [&](auto&& write) {
    try {
      write();
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  };
  if (!paths_.trace.empty())
    attempt([&] { write_vcd(paths_.trace, recorder_->trace(&line.timeline(), end)); });
  if (!paths_.speaker_sound.empty())
    attempt([&] {
      write_wav(paths_.speaker_sound, speaker_samples(machine.system_port.speaker_log(), start_, end),
                kSpeakerSampleRate);
    });
  if (!paths_.line_sound.empty())
    attempt([&] { write_wav(paths_.line_sound, line_samples(line, start_, end), kLineSampleRate); });
  return errors;
}

}  // namespace zib::app
