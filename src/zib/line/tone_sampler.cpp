#include "zib/line/tone_sampler.h"

#include "zib/line/adapter.h"

namespace zib::line {

void start_channel2(pc::Cpu& cpu, std::uint16_t div) {
  cpu.out(pit_port::kControl, pit_port::kChannel2SquareWave);
  cpu.io_delay();
  cpu.out(pit_port::kChannel2, static_cast<std::uint8_t>(div & 0xFF));
  cpu.io_delay();
  cpu.out(pit_port::kChannel2, static_cast<std::uint8_t>(div >> 8));
  cpu.io_delay();
  std::uint8_t b = cpu.in(pit_port::kSystemControl);
  cpu.io_delay();
  cpu.out(pit_port::kSystemControl, static_cast<std::uint8_t>(b | pit_port::kGate2));
}

std::optional<bool> wait_edge_sample(pc::Cpu& cpu, const core::ResidentState& st, std::uint16_t port) {
  // A falling edge is a high read followed by a low one; a low read before any high one only
  // means the wait began inside the low half.
  bool seen_high = false;
  for (std::uint32_t polls = 0; polls < kEdgePollLimit; ++polls) {
    bool high = cpu.in(st.timer_out_port) & pit_port::kOut2;
    if (high) {
      seen_high = true;
    } else if (seen_high) {
      return (cpu.in(port)&msr_bit::kCts) != 0;
    }
  }
  return std::nullopt;
}

bool send_request_tone(pc::Cpu& cpu, const core::ResidentState& st) {
  start_channel2(cpu, divisor::kRequest);
  int writes = 0;
  int last = -1;
  std::uint32_t polls = 0;
  while (writes < kRequestToneWrites) {
    bool high = cpu.in(st.timer_out_port) & pit_port::kOut2;
    std::uint8_t v =
        static_cast<std::uint8_t>((high ? mcr_value::kListenEvents : mcr_value::kIdle) | st.line_held);
    if (v != last) {
      cpu.out(st.mcr_port, v);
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
