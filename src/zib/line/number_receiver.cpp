#include "zib/line/number_receiver.h"

#include "zib/core/code_time.h"
#include "zib/line/mf_detector.h"
#include "zib/line/tone_sampler.h"

namespace zib::line {

namespace code_time = core::code_time;

namespace {
constexpr char kNone = '\0';  // no symbol yet this reception
constexpr std::uint8_t kAttemptSteps = 20;
constexpr std::uint8_t kUnsureFrames = 5;
constexpr std::uint8_t kSymbolBufferSize = 20;
constexpr int kRequestAfterFrames = 10;
constexpr int kFramesPerRequest = 8;
constexpr int kStableToGoOn = 6;
constexpr int kStableToComplete = 24;
// A symbol of a round lasts 40 ms, four frames; a run eight times as long is a steady tone.
constexpr int kLongestRun = 32;
// No reception reads beyond this: the last attempt, begun under the limit, has room for its
// burst, the exchange's delay and a whole round of two frames (about 80 frames).
constexpr int kFrameCeiling = kFrameLimit + 80;

// The frame check. The exchange sends every round as "C", the category and the seven digits, so
// the characters decoded between an earlier "C" and the completing one must be exactly eight: a
// lost digit leaves seven and slides the category into the number, a spurious symbol leaves
// nine. Without an earlier "C" in the attempt there is nothing to check against.
bool frame_is_whole(std::span<const std::uint8_t> stored) {
  std::size_t last = stored.size() - 1;  // the completing "C"
  std::size_t start = last;
  while (start > 0 && stored[start - 1] != 'C') --start;
  if (start == 0) return true;
  std::size_t characters = 0;
  for (std::size_t j = start; j < last; ++j)
    if (stored[j] != stored[j - 1]) ++characters;  // a repeat is one character; "D" is one
  return characters == kNumberDigits + 1;
}
}  // namespace

void decode_number(core::ResidentState& state, std::span<const std::uint8_t> stored) {
  auto out = std::span(state.received_number);
  std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(' '));
  std::size_t written = 0;
  std::uint8_t last_output = kNone;
  for (std::size_t j = stored.size(); j-- > 0;) {
    std::uint8_t symbol = stored[j];
    if (j > 0 && symbol == stored[j - 1]) continue;
    if (symbol == 'C') continue;
    std::uint8_t c = symbol == 'D' ? (last_output == kNone ? '?' : last_output) : symbol;
    last_output = c;
    if (written < kNumberDigits) out[written++] = c;
  }
}

// The steps follow the receiver's numbered rules; the gotos are its arrows.
bool receive_number(pc::Cpu& cpu, core::ResidentState& state) {
  std::uint16_t frame_count = 0;
  char last_symbol = kNone;
  std::uint8_t attempt_budget, unsure_left, stored;
  std::uint8_t stable_frames;  // below kFrameCeiling: every frame it counts is also a run frame
  int run_frames;
  char current = kNone;

  auto read = [&](const pc::Cycles& work) {
    current = detect_symbol(cpu, state);
    cpu.execute(work);
    return current != kNoClock;
  };

attempt:
  cpu.execute(code_time::kReceiverAttempt);
  attempt_budget = kAttemptSteps;
  unsure_left = kUnsureFrames;
  stable_frames = 0;
  stored = 0;
  state.symbol_count = 0;
  if (frame_count >= kFrameLimit) return false;
  if (frame_count >= kRequestAfterFrames) {
    if (!send_request_tone(cpu, state)) return false;
    frame_count += kFramesPerRequest;
  }

read_frame:
  if (frame_count >= kFrameCeiling || !read(code_time::kReceiverFrame)) return false;
  ++frame_count;

spend:
  if (--attempt_budget == 0 && stable_frames < kStableToGoOn) goto attempt;

  // Judge.
  if (current != '?') {
    bool same = current == last_symbol;
    last_symbol = current;
    if (same) goto run;
  }
  // Unconfirmed frame.
  if (--unsure_left != 0) goto read_frame;
  last_symbol = '?';
  goto store;

run:
  run_frames = 0;
  do {
    // Past the limit a run ends normally while it could still be a symbol; longer, it is a
    // steady tone, not a number.
    if (frame_count >= kFrameCeiling || (frame_count >= kFrameLimit && run_frames >= kLongestRun))
      return false;
    ++frame_count;
    ++run_frames;
    ++stable_frames;
    if (!read(code_time::kReceiverRunFrame)) return false;
  } while (current == last_symbol);

store:
  cpu.execute(code_time::kReceiverStore);
  unsure_left = kUnsureFrames;
  state.symbol_buffer[stored++] = static_cast<std::uint8_t>(last_symbol);
  state.symbol_count = stored;
  if (stored == kSymbolBufferSize) goto attempt;
  if (last_symbol == 'C' && stable_frames >= kStableToComplete) {
    std::span<const std::uint8_t> symbols(state.symbol_buffer.data(), stored);
    // A "C" that fails the frame check does not complete: reception goes on as after a "C"
    // with too little steady signal, and the next round can complete it.
    if (frame_is_whole(symbols)) {
      cpu.execute(code_time::kReceiverDecode);
      decode_number(state, symbols);
      return true;
    }
  }
  goto spend;
}

}  // namespace zib::line
