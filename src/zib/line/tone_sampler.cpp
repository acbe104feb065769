#include "zib/line/tone_sampler.h"

#include "zib/line/adapter.h"

namespace zib::line {

void start_channel2(pc::Cpu& cpu, std::uint16_t div) {
  cpu.out(core::port::kPitControl, core::pit::kChannel2SquareWave);
  cpu.io_delay();
  cpu.out(core::port::kPitChannel2, static_cast<std::uint8_t>(div & 0xFF));
  cpu.io_delay();
  cpu.out(core::port::kPitChannel2, static_cast<std::uint8_t>(div >> 8));
  cpu.io_delay();
  std::uint8_t b = cpu.in(core::port::kSystemB);
  cpu.io_delay();
  cpu.out(core::port::kSystemB, static_cast<std::uint8_t>(b | core::system_bit::kGate2));
}

void set_speaker_bits(pc::Cpu& cpu, std::uint8_t bits) {
  std::uint8_t b = cpu.in(core::port::kSystemB);
  cpu.out(core::port::kSystemB, static_cast<std::uint8_t>((b & ~kSpeakerBits) | bits));
}

std::optional<bool> wait_edge_sample(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t port) {
  // A falling edge is a high read followed by a low one; a low read before any high one only
  // means the wait began inside the low half. Both loops share the one limit.
  constexpr std::uint8_t kOut2 = core::system_bit::kOut2;
  pc::Cpu::Poll high = cpu.poll(state.timer_out_port, kOut2, kOut2, kEdgePollLimit);
  if (!high.found) return std::nullopt;
  if (!cpu.poll(state.timer_out_port, kOut2, 0, kEdgePollLimit - high.reads).found) return std::nullopt;
  return (cpu.in(port)&core::msr_bit::kCts) != 0;
}

bool send_request_tone(pc::Cpu& cpu, const core::ResidentState& state) {
  start_channel2(cpu, divisor::kRequest);
  // RTS follows channel 2's output: each write waits for the output to change from the level
  // of the write before.
  constexpr std::uint8_t kOut2 = core::system_bit::kOut2;
  std::uint8_t level = cpu.in(state.timer_out_port) & kOut2;
  for (int writes = 0;;) {
    std::uint8_t v =
        static_cast<std::uint8_t>((level ? mcr_value::kListenEvents : mcr_value::kIdle) | state.line_held);
    cpu.out(state.mcr_port, v);
    if (++writes == kRequestToneWrites) return true;
    pc::Cpu::Poll change = cpu.poll(state.timer_out_port, kOut2, level ^ kOut2, kEdgePollLimit);
    if (!change.found) return false;
    level = change.value & kOut2;
  }
}

}  // namespace zib::line
