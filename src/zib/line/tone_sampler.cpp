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
  // means the wait began inside the low half.
  bool seen_high = false;
  for (std::uint32_t polls = 0; polls < kEdgePollLimit; ++polls) {
    bool high = cpu.in(state.timer_out_port) & core::system_bit::kOut2;
    if (high) {
      seen_high = true;
    } else if (seen_high) {
      return (cpu.in(port)&core::msr_bit::kCts) != 0;
    }
  }
  return std::nullopt;
}

bool send_request_tone(pc::Cpu& cpu, const core::ResidentState& state) {
  start_channel2(cpu, divisor::kRequest);
  int writes = 0;
  int last = -1;
  std::uint32_t polls = 0;
  while (writes < kRequestToneWrites) {
    bool high = cpu.in(state.timer_out_port) & core::system_bit::kOut2;
    std::uint8_t v =
        static_cast<std::uint8_t>((high ? mcr_value::kListenEvents : mcr_value::kIdle) | state.line_held);
    if (v != last) {
      cpu.out(state.mcr_port, v);
      last = v;
      ++writes;
      polls = 0;
    } else if (++polls >= kEdgePollLimit) {
      return false;
    }
  }
  return true;
}

}  // namespace zib::line
