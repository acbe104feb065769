/*
 * Checks where a run's recordings can go, then writes them. Call power_on first: it notes the
 * start time that bounds the traces and sounds, and creates the trace recorder when one is wanted.
 * Pictures can be written while the run goes on, and finish writes the recordings named in paths_.
 * Each file written without an error is added to written_.
 */
#include "app/outputs/run_outputs.h"

#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "app/outputs/image.h"
#include "app/outputs/screen_picture.h"
#include "app/outputs/sound.h"
#include "app/outputs/trace_picture.h"

namespace zib::app {

// Judges by file type and permissions alone, without opening or creating anything. A missing file
// needs a folder that can be both written and searched.
std::string unwritable_reason(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) return path.string() + " is a directory";
  if (std::filesystem::exists(status))
    return ::access(path.c_str(), W_OK) == 0 ? "" : "cannot write " + path.string() + ": not writable";
  std::filesystem::path folder = path.parent_path();
  // A bare name such as out.png has an empty parent path, which means the current directory.
  if (folder.empty()) folder = ".";
  if (!std::filesystem::is_directory(folder, ec))
    return "cannot write " + path.string() + ": no folder " + folder.string();
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "cannot write " + path.string() + ": the folder " + folder.string() + " is not writable";
  return "";
}

std::string unwritable_reason(const OutputPaths& paths) {
  for (const auto* p : {&paths.trace, &paths.speaker_sound, &paths.line_sound})
    if (!p->empty())
      if (std::string why = unwritable_reason(*p); !why.empty()) return why;
  return "";
}

// If screen.png and screen-2.png exist, the result is screen-3.png. The name is not reserved, only
// found free at this moment.
std::filesystem::path unused_path(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return path;
  for (int n = 2;; ++n) {
    std::filesystem::path next = path;
    next.replace_filename(path.stem().string() + "-" + std::to_string(n) + path.extension().string());
    if (!std::filesystem::exists(next, ec)) return next;
  }
}

void RunOutputs::power_on(pc::Machine& machine, int com_port, bool traces) {
  start_ = machine.now();
  // finish uses recorder_ without a test when a trace path is set, and this condition is what
  // guarantees it exists by then.
  if (traces || !paths_.trace.empty()) recorder_ = std::make_unique<TraceRecorder>(machine, com_port);
}

const ConsoleFont& RunOutputs::font() {
  // Loaded on first use and then kept, so a run that draws no picture does not need the font file.
  if (!font_) font_ = ConsoleFont::load(kDefaultFontPath);
  return *font_;
}

void RunOutputs::screen_picture(const std::filesystem::path& path, const pc::Video& video) {
  write_png(path, draw_screen(snapshot(video), font(), phosphor_));
  written_.push_back(path);
}

void RunOutputs::trace_picture(const std::filesystem::path& path, pc::Machine& machine,
                               const phone::Line& line, pc::Ticks from, pc::Ticks to) {
  if (!recorder_) throw std::logic_error("no trace is being recorded");
  // The span is cut to what was recorded: not past the present here, and not before start_ in the
  // drawing call.
  to = std::min(to, machine.now());
  write_png(path, draw_trace(recorder_->trace(&line.timeline(), to), std::max(from, start_), to, font()));
  written_.push_back(path);
}

std::vector<std::string> RunOutputs::finish(pc::Machine& machine, const phone::Line& line) {
  std::vector<std::string> errors;
  // Taken once, so that the trace and both sounds end at the same tick.
  const pc::Ticks end = machine.now();
  auto attempt = [&](const std::filesystem::path& path, auto&& write) {
    try {
      write();
      written_.push_back(path);
    } catch (const std::exception& e) {
      // A failure is noted and the next file is still tried, so an unwritable trace does not cost
      // the sounds.
      errors.push_back(e.what());
    }
  };
  if (!paths_.trace.empty())
    attempt(paths_.trace, [&] { write_vcd(paths_.trace, recorder_->trace(&line.timeline(), end)); });
  if (!paths_.speaker_sound.empty())
    attempt(paths_.speaker_sound, [&] {
      write_wav(paths_.speaker_sound, speaker_samples(machine.system_port.speaker_log(), start_, end),
                kSpeakerSampleRate);
    });
  if (!paths_.line_sound.empty())
    attempt(paths_.line_sound,
            [&] { write_wav(paths_.line_sound, line_samples(line, start_, end), kLineSampleRate); });
  return errors;
}

}  // namespace zib::app
