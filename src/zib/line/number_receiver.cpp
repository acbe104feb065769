#include "zib/line/number_receiver.h"

#include "zib/line/mf_detector.h"
#include "zib/line/tone_sampler.h"

namespace zib::line {

namespace {
constexpr char kNone = '\0';  // no symbol yet this reception
constexpr std::uint8_t kAttemptSteps = 20;
constexpr std::uint8_t kUnsureFrames = 5;
constexpr std::uint8_t kSymbolBufferSize = 20;
constexpr int kRequestAfterFrames = 10;
constexpr int kFramesPerRequest = 8;
constexpr int kStableToGoOn = 6;
constexpr int kStableToComplete = 24;
}  // namespace

void decode_number(core::ResidentState& st, std::span<const std::uint8_t> stored) {
  auto out = st.number_buffer();
  std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(' '));
  std::size_t written = 0;
  std::uint8_t last_output = kNone;
  for (std::size_t j = stored.size(); j-- > 0;) {
    std::uint8_t s = stored[j];
    if (j > 0 && s == stored[j - 1]) continue;
    if (s == 'C') continue;
    std::uint8_t c = s == 'D' ? (last_output == kNone ? '?' : last_output) : s;
    last_output = c;
    if (written < kNumberDigits) out[written++] = c;
  }
}

// The steps follow the receiver's numbered rules; the gotos are its arrows.
bool receive_number(pc::Cpu& cpu, core::ResidentState& st) {
  std::uint16_t frame_count = 0;
  char last_symbol = kNone;
  std::uint8_t attempt_budget, unsure_left, stored;
  std::uint8_t stable_frames;  // below kFrameLimit: every frame it counts is also a run frame
  char current = kNone;

  auto read = [&] {
    current = detect_symbol(cpu, st);
    return current != kNoClock;
  };

attempt:
  attempt_budget = kAttemptSteps;
  unsure_left = kUnsureFrames;
  stable_frames = 0;
  stored = 0;
  st.symbol_count = 0;
  if (frame_count >= kFrameLimit) return false;
  if (frame_count >= kRequestAfterFrames) {
    if (!send_request_tone(cpu, st)) return false;
    frame_count += kFramesPerRequest;
  }

read_frame:
  if (!read()) return false;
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
  do {
    if (frame_count >= kFrameLimit) return false;  // a steady tone, not a number
    ++frame_count;
    ++stable_frames;
    if (!read()) return false;
  } while (current == last_symbol);

store:
  unsure_left = kUnsureFrames;
  st.symbol_buffer[stored++] = static_cast<std::uint8_t>(last_symbol);
  st.symbol_count = stored;
  if (stored == kSymbolBufferSize) goto attempt;
  if (last_symbol == 'C' && stable_frames >= kStableToComplete) {
    decode_number(st, std::span<const std::uint8_t>(st.symbol_buffer.data(), stored));
    return true;
  }
  goto spend;
}

}  // namespace zib::line
