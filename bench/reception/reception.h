// ZIB's caller-number reception beside spandsp's Bell/R1 MF receiver, on the same audio.
//
// The audio comes from the line's caller-audio generator (phone/caller_audio.h) and is decoded
// four ways:
//   detector  ZIB's per-frame decision alone: frames of 40 one-bit samples taken at 4003.97 Hz
//             (149 + 298 n PIT clocks after the frame starts, the sign of the audio read between
//             its 8000 Hz samples as the line reads a recording, band-limited), one frame every
//             10 ms, each fed through decide_frame(), detect_symbol()'s arithmetic;
//   zib       the whole receiver on the simulated PC: the audio is the far party's recording on
//             the simulated line, ZIB seizes the line and runs receive_number() as its line event
//             handler would, sampling CTS through the UART while the PIT paces it;
//   spandsp   bell_mf_rx() on the audio as 16-bit PCM, its digits mapped to ZIB's symbols (KP is
//             ZIB's frame boundary C, ST'' its repetition symbol D, the other ST signals "?");
//   linear    the linear receiver on spandsp's Goertzel filters (app/tools/linear_receiver.h), on the same
//             16-bit PCM, for the exchange's cadence it is built for.
// print_tables() writes the side-by-side figures as Markdown tables; the same plan (seed and
// counts) always writes the same text.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "phone/caller_audio.h"
#include "phone/exchange.h"

namespace zib::reception {

inline constexpr const char* kNumber = "2334567";
inline constexpr char kCategory = '1';
// The frame the exchange repeats for kNumber: C, category, digits last first, D for a repeat.
std::string number_frame();

// --- ZIB's detector alone

inline constexpr double kFramePeriod = 0.010;  // seconds from one frame's start to the next

struct FrameTally {
  std::size_t judged = 0;  // frames lying wholly inside one symbol
  std::size_t wrong = 0;   // ... whose decision is not that symbol
};

// The symbol of the frame whose sampling clock starts `start` seconds into the audio.
char detect_frame(const phone::Recording& audio, double start);
// Every frame from `offset` on, back to back, judged against the symbols sent; `rec` is the audio
// as the line plays it, when it is already made.
FrameTally detect_frames(const phone::CallerAudio& audio, double offset);
FrameTally detect_frames(const phone::CallerAudio& audio, const phone::Recording& rec, double offset);
// Every frame from 0 on, the decisions in order.
std::string detector_stream(const std::vector<float>& samples);
// The frames at which the receiver's two-frame rule confirms a symbol other than "?": the second
// of two equal frames, once per run.
std::size_t confirmed_symbols(const std::string& stream);

// --- spandsp

// The digits bell_mf_rx reports for the audio, in ZIB's symbols.
std::string spandsp_receive(const std::vector<std::int16_t>& pcm);
std::string spandsp_receive(const std::vector<float>& samples);
// Clean sequence from spandsp's own generator (bell_mf_tx), given in ZIB's symbols.
std::vector<std::int16_t> spandsp_generate(const std::string& symbols);

// The host CPU seconds this thread has used.
double thread_cpu_seconds();

// --- ZIB on the simulated PC

struct PcReception {
  bool ok = false;
  std::string number;   // the first eight bytes of received_number on success
  pc::Ticks took = 0;   // virtual time inside receive_number
  double host_cpu = 0;  // host CPU seconds of the machine's thread inside it
};

// Receptions one after the other on the audio as the far party's recording, each started
// 20 ms after the previous one ended (the first 12 ms after the line is seized), until `count`
// have run or the next would start later than `until` seconds into the recording.
std::vector<PcReception> receive_on_pc(const std::vector<float>& samples, std::uint64_t seed, int count,
                                       double until);
std::vector<PcReception> receive_on_pc(std::shared_ptr<const phone::Recording> recording, std::uint64_t seed,
                                       int count, double until);
// One reception of `call` through the simulated exchange, on a line with `seed`: seized as it
// rings, ZIB asks with its request tone and reads the MF round the exchange sends.
PcReception receive_from_exchange(const phone::IncomingCall& call, std::uint64_t seed);

// --- Figures

// Edits (substitutions, misses, extras) that turn `received` into the symbols sent, taking the
// cut symbols at either end of the audio as sent or not, whichever fits better.
std::size_t symbol_errors(const std::string& received, const phone::CallerAudio& audio);
std::size_t edit_distance(const std::string& a, const std::string& b);

struct Plan {
  std::uint64_t seed = 1;
  int calls = 50;                               // calls per row
  double noise_seconds = 60;                    // of noise alone per level
  int exchange_calls = 100;                     // clean calls through the exchange per number and line seed
  int exchange_seeds = 3;                       // line seeds per number
  std::vector<int> memory_calls{1, 100, 1000};  // the line's memory after these many calls
  int goal_calls = 200;                         // per row of the linear receiver's goal
};

void print_tables(std::ostream& out, const Plan& plan);

}  // namespace zib::reception
