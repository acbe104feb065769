// The signals of a run as a trace: the serial port's modem lines, the speaker, PIT channel 2 and
// the telephone line's events, for a VCD file (GTKWave) or a picture.
//
// The recorder hooks the UART (every MCR change and every change of an input level as the UART
// takes it, so CTS shows each one-bit sample that differs from the one before) and channel 2 of the
// PIT (its divisor). The speaker comes from the system port's own log and the line's events from
// its timeline, read when the trace is made. The hooks write into a log the recorder shares with
// them, so the recorder may go before the machine does; they run on the machine's CPU thread and
// the trace is made while the machine stands still.
//
// Signals and their values:
//   dtr rts out2 cts dsr ri dcd  the port's pins (1 = on)
//   speaker                      1 while channel 2's square wave sounds
//   speaker_hz                   its frequency (real), 0 while silent
//   pit2_divisor                 channel 2's count, 0 while none is loaded
//   line_looped handset ring     the exchange's view of the loop, the set's handset, ringing current
//   tone                         call-progress tone: 0 none, 1 dial, 2 busy, 3 ring-back, 4 voice
//   mf_symbol                    the MF symbol being sent, as its ASCII character ('0'-'9', 'C', 'D'),
//                                0 between rounds of symbols
//   digit digits                 the last digit the exchange received by pulses, and how many so far
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"
#include "phone/timeline.h"

namespace zib::app {

struct TraceSignal {
  std::string name;
  int bits = 1;  // 1: a wire
  bool real = false;
};

struct TraceChange {
  pc::Ticks at = 0;
  int signal = 0;
  double value = 0;
};

struct Trace {
  std::vector<TraceSignal> signals;
  std::vector<TraceChange> changes;  // in time order; every signal's first value at the start
  pc::Ticks start = 0, end = 0;
  int index(const std::string& name) const;  // -1 when there is no such signal
};

class TraceRecorder {
 public:
  // Starts recording now; `com_port` is the port the line adapter is on (1-4).
  TraceRecorder(pc::Machine& machine, int com_port);

  // Everything from the start of recording to `end`; `line` may be null (no line plugged in).
  Trace trace(const phone::Timeline* line, pc::Ticks end) const;

 private:
  struct Log;
  pc::Machine& machine_;
  std::shared_ptr<Log> log_;
};

void write_vcd(std::ostream& out, const Trace& trace);
// Throws std::runtime_error when the file cannot be written.
void write_vcd(const std::filesystem::path& path, const Trace& trace);

}  // namespace zib::app
