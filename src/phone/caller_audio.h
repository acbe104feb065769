// Caller-number audio at 8000 samples per second, made from a seed: the material on which ZIB's
// receiver is measured beside other MF receivers.
//
// Two cadences of the same two-of-six symbols:
//   exchange  40 ms symbols back to back, the frame C, category, digits last first repeating
//             without a pause, entered at a random point of the stream (what ZIB hears when it
//             listens to the exchange);
//   bell      68 ms tones with 68 ms gaps after a random lead of silence, the frame boundary C
//             lasting 100 ms like a Bell/R1 KP signal, once through the frame and its closing C
//             (the signal other MF receivers are built for).
// Per call: the mean level of the two tones in dBm0, the twist (higher tone over lower, split
// evenly around that mean), a frequency error (relative, then an offset in Hz), white Gaussian
// noise by signal-to-noise ratio (the mean power of one tone over the noise power from 0 to 4 kHz,
// which at 8000 samples/s is the variance of the samples), a random phase for every tone of every
// symbol and the random alignment above. Everything comes from (seed, index) through the line's
// counter-based generator, so a seed gives the same samples on every machine.
//
// Samples are in the line's dBm0 scale (a 0 dBm0 sine has an r.m.s. value of 1). pcm16() and
// recording() convert with the PCM convention the line uses for recordings: full scale is the
// peak of a +3.14 dBm0 sine, so two tones at 0 dBm0 each clip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "phone/audio.h"

namespace zib::phone {

inline constexpr double kCallerAudioRate = 8000;

enum class Cadence { exchange, bell };

struct CallerCase {
  double level_dbm0 = -10;         // mean level of the two tones
  double twist_db = 0;             // higher tone minus lower tone
  double frequency_error = 0;      // relative: 0.015 sends every tone 1.5 % high ...
  double frequency_offset_hz = 0;  // ... and then this many Hz higher
  std::optional<double> snr_db;    // none: no noise
};

// One symbol on the line: [start, end) in seconds from the first sample.
struct SymbolSpan {
  char symbol;
  double start, end;
};

struct CallerAudio {
  std::vector<float> samples;     // dBm0 scale, kCallerAudioRate per second
  std::vector<SymbolSpan> spans;  // in time order
  std::string sent() const;       // the symbols of `spans`, in order
};

// The tone pair of an MF symbol ('0'-'9', 'C', 'D'); false for anything else.
bool mf_tones(char symbol, double& low_hz, double& high_hz);

// `frame` is sent as described above: repeated for `seconds` in the exchange cadence, once and
// closed by a C in the bell cadence (where `seconds` is a minimum; silence fills up to it).
CallerAudio make_caller_audio(const std::string& frame, Cadence cadence, const CallerCase& c,
                              std::uint64_t seed, double seconds);

// White Gaussian noise alone at the given r.m.s. level.
std::vector<float> noise_audio(double dbm0, std::uint64_t seed, double seconds);

// 16-bit PCM with saturation.
std::vector<std::int16_t> pcm16(const std::vector<float>& samples);
// A recording to play into the line (full scale as in pcm16, without clipping).
Recording recording(const std::vector<float>& samples);

}  // namespace zib::phone
