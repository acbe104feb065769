// The outputs a front end writes for a run, each when it is asked for: the screen as a picture at
// an instant, and from power-on to the end of the run the trace (VCD), the speaker's and the line's
// sound (WAV).
//
// The trace needs its recorder from power-on, so the front end says at power-on whether traces
// will be wanted; the sound comes from what the machine and the line keep anyway.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/outputs/font.h"
#include "app/outputs/screen_picture.h"
#include "app/outputs/trace.h"
#include "pc/machine.h"
#include "phone/line.h"

namespace zib::app {

struct OutputPaths {
  std::filesystem::path trace;          // VCD of the whole run
  std::filesystem::path speaker_sound;  // WAV
  std::filesystem::path line_sound;     // WAV
};

// Empty when a file can be written at `path` (its folder exists and takes new files, or the file is
// there and writable); else why not, naming the path. Checked before a run, so that a recording is
// not lost at its end.
std::string unwritable_reason(const std::filesystem::path& path);
// The same for each path of OutputPaths that is given; the first reason found, or empty.
std::string unwritable_reason(const OutputPaths& paths);

// `path` when nothing is there yet, else the first of NAME-2.EXT, NAME-3.EXT... that is free.
std::filesystem::path unused_path(const std::filesystem::path& path);

class RunOutputs {
 public:
  explicit RunOutputs(OutputPaths paths = {}, Phosphor phosphor = Phosphor::kGrey)
      : paths_(std::move(paths)), phosphor_(phosphor) {}

  // At power-on, before the machine runs: starts the trace recorder when a trace is to be written
  // at the end or drawn on the way (`traces`).
  void power_on(pc::Machine& machine, int com_port, bool traces);
  bool tracing() const { return recorder_ != nullptr; }
  // What the line must keep of its past for these outputs (after power_on): its audio for the
  // line's sound, its timeline for a trace.
  phone::Line::History line_history() const { return {!paths_.line_sound.empty(), tracing()}; }
  // Whether the speaker's whole past is needed at the end (its sound file or the trace).
  bool speaker_history() const { return !paths_.speaker_sound.empty() || tracing(); }

  // Writes the screen as a PNG now. Throws std::runtime_error on a font or file that fails.
  void screen_picture(const std::filesystem::path& path, const pc::Video& video);
  // Draws the trace from `from` to `to` (no later than now). Throws as above, or
  // std::logic_error without a recorder.
  void trace_picture(const std::filesystem::path& path, pc::Machine& machine, const phone::Line& line,
                     pc::Ticks from, pc::Ticks to);

  // At the end of the run: the files of OutputPaths that were asked for. Returns a message for
  // each one that could not be written.
  std::vector<std::string> finish(pc::Machine& machine, const phone::Line& line);

  // Every file written so far, in the order written.
  const std::vector<std::filesystem::path>& written() const { return written_; }

 private:
  const ConsoleFont& font();

  OutputPaths paths_;
  Phosphor phosphor_;
  std::vector<std::filesystem::path> written_;
  pc::Ticks start_ = 0;
  std::unique_ptr<TraceRecorder> recorder_;
  std::optional<ConsoleFont> font_;
};

}  // namespace zib::app
