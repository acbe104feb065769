// What a run sounds like, as WAV files: the PC speaker, and the telephone line as the adapter
// hears it.
//
// The speaker is channel 2's square wave while the system port lets it through (its log says when
// and at which divisor), a mode 3 wave that starts high for (N+1)/2 clocks at each change the log
// records and low for the rest; silence is the cone at rest. Each sample is the wave's mean over
// the sample's interval, so a tone above half the sample rate comes out as its level rather than
// as a false tone. The line is its audio read at every sample instant, full scale being the peak of
// a +3.14 dBm0 sine as in PCM telephony, clipped beyond it. Files are 16-bit mono PCM WAV, written
// by libsndfile, which also reads the recordings played into the line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "pc/clock.h"
#include "pc/system_port.h"
#include "phone/line.h"

namespace zib::app {

inline constexpr int kSpeakerSampleRate = 44100;  // the speaker's 4 kHz tones stay well apart
inline constexpr int kLineSampleRate = 8000;      // the telephone line's own rate

// Samples at `rate` per second from `from` to `to`.
std::vector<std::int16_t> speaker_samples(const std::vector<pc::SpeakerChange>& log, pc::Ticks from,
                                          pc::Ticks to, int rate = kSpeakerSampleRate);
// How many whole samples at `rate` fit between `from` and `to`.
std::size_t sample_count(pc::Ticks from, pc::Ticks to, int rate);
// Samples `first` to `first + count - 1` of a run whose sample 0 starts at `start`: the very values
// speaker_samples() and line_samples() give there for the whole run, so a sound played piece by
// piece is the file written at the end.
std::vector<std::int16_t> speaker_samples_at(const std::vector<pc::SpeakerChange>& log, pc::Ticks start,
                                             std::size_t first, std::size_t count,
                                             int rate = kSpeakerSampleRate);
std::vector<std::int16_t> line_samples_at(const phone::Line& line, pc::Ticks start, std::size_t first,
                                          std::size_t count, int rate = kLineSampleRate);
std::vector<std::int16_t> line_samples(const phone::Line& line, pc::Ticks from, pc::Ticks to,
                                       int rate = kLineSampleRate);

// Throws std::runtime_error when the file cannot be written.
void write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, int rate);

// A sound file in any format libsndfile reads (WAV, FLAC, AIFF, ...), at its own rate: its first
// channel, full scale +-1 (a float file's samples as stored). A stereo recording of a line carries
// the two directions apart, so the first channel is taken rather than a mix of both.
struct SoundFile {
  std::vector<float> samples;
  double rate = 0;
  int channels = 0;
};
// Throws std::runtime_error naming the file and what is wrong with it.
SoundFile read_sound(const std::filesystem::path& path);

// A stretch of a sound file's frames: the first and how many from it.
struct Frames {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};
// Only the stretch that `stretch` gives for the file's rate, read in blocks, so that a long
// recording is never held whole: fewer frames where the file ends, none from beyond its end.
SoundFile read_sound(const std::filesystem::path& path, const std::function<Frames(double rate)>& stretch);

}  // namespace zib::app
