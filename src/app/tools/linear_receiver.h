// A linear receiver for the exchange's caller-number signal: what the line carried, read at the
// full resolution of 16-bit PCM at 8000 samples a second, to set beside ZIB's one-bit reading.
//
// What does it do? It reads the two-of-six MF symbols of the exchange (40 ms symbols back to back,
// frames of C, category, digits last first, D for a symbol equal to the one sent after it) and
// gives the number when two frames in a row carry the same one.
//
// How does it work? spandsp's Goertzel filters on the six frequencies over blocks of 80 samples
// (10 ms: the 200 Hz spacing of the tones is two bins, so each filter nulls its neighbours). A
// block is a symbol when
//   - each of its two strongest tones is above -50 dBm0 (a -40 dBm0 pair with 6 dB of twist and a
//     2.5 % frequency error keeps about -46 dBm0 in its weaker filter);
//   - their twist is within 10 dB either way (6 dB of twist, and up to 2.5 dB more that a 2.5 %
//     frequency error takes off the higher filter);
//   - the third strongest tone is at least 4.5 dB below the second: a block that straddles two
//     symbols holds four tones, and one cut off inside the block leaks into its neighbours (at
//     6 dB, the intermodulation of a pair clipped at full scale, with 6 dB of twist and a 2.5 %
//     error, spoilt enough blocks to lose a few percent of such calls);
//   - the two tones hold at least 35 % of the block's energy (two tones at 6 dB SNR hold 89 % of
//     it, less what the window and a frequency error take off their filters; white noise in two
//     filters holds about 5 %).
// A 40 ms symbol fills at least three blocks wherever it starts, so a symbol counts once two
// blocks in a row show it; a straddling block that passes as a third pair never gets a second.
// The exchange never sends one symbol twice in a row, so a symbol read again after a spoilt block
// is the same symbol. Frames run from C to C and last 40 ms a symbol: one whose symbols do not
// fill its time (a symbol missed or read twice would shift the digits and still make a number)
// counts for nothing. A frame is read from the end, each D taking the symbol after it, and the
// number is the digits after the category, reversed.
//
// spandsp's Bell/R1 receiver wants a tone steady for 45 ms and so cannot follow these symbols
// (docs/reception.md); this receiver is what a DSP receiver built for the exchange would hear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zib::app::tools {

inline constexpr int kLinearRate = 8000;
inline constexpr int kLinearBlock = 80;

struct LinearReading {
  std::string symbols;                // every symbol read, in order ("?" for an unassigned pair)
  char category = 0;                  // of the number, when there is one
  std::optional<std::string> number;  // the digits, when two frames in a row agreed
};

// Samples at 8000 a second, full scale the peak of a +3.14 dBm0 sine.
LinearReading linear_receive(const std::vector<std::int16_t>& pcm);

// The number of one frame read from C to C (the symbols between), or nothing for a frame that
// is not one: a "?" in it, no digit after the category, a D with no digit after it.
std::optional<std::string> frame_number(const std::string& frame, char* category = nullptr);

}  // namespace zib::app::tools
