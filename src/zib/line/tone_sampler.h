// ToneSampler: PIT channel 2 as the one clock of the line side. It runs as a square wave and is
// polled, never taken as an interrupt: its falling edges pace the one-bit samples of CTS, its level
// switches RTS for the request tone, and with the speaker bit set it is the speaker's tone source.
//
// Everything here busy-waits on the channel's output as read back on `timer_out_port` bit 5, and is
// called from interrupt handlers with interrupts disabled. So that a channel that does not run (gate
// closed, wrong read-back port) cannot hang the machine with interrupts off, every wait gives up
// after kEdgePollLimit reads without the change it waits for, and says so to its caller.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::line {

namespace divisor {
inline constexpr std::uint16_t kSampling = 298;  // 4003.97 Hz: MF frames, dial-tone detector
inline constexpr std::uint16_t kRequest = 2386;  // 500.08 Hz request tone
inline constexpr std::uint16_t kBurst = 512;     // 2330.43 Hz clock of the alert bursts
}  // namespace divisor

inline constexpr int kRequestToneWrites = 85;

// Reads of the output port without the awaited change before a wait gives up. The longest wait in
// the system is one period of the request tone, 2386 input clocks (2 ms), about 2,000 reads of an
// ISA port; the limit leaves eight times that, and still ends a wait on a dead channel within
// about 16 ms on an AT (40 ms on an XT).
inline constexpr std::uint32_t kEdgePollLimit = 16384;

// Programs channel 2 as a square wave of the given divisor and opens its gate; the speaker bit of
// port 61h is left as it is. The output starts high, so the first falling edge comes half a period
// after the call.
void start_channel2(pc::Cpu& cpu, std::uint16_t divisor);

// Port 61h's speaker bits: channel 2's gate, and its output through to the speaker.
inline constexpr std::uint8_t kSpeakerBits = core::system_bit::kGate2 | core::system_bit::kSpeaker;

// Sets the speaker bits of port 61h to `bits` (none, some or all of kSpeakerBits): the port is read,
// and written back with its other bits as read.
void set_speaker_bits(pc::Cpu& cpu, std::uint8_t bits);

// Waits for the next falling edge of channel 2's output, then reads `port` once and returns its
// bit 4. Entered while the output is low, it first waits for it to rise. No value: no edge came
// within kEdgePollLimit reads.
std::optional<bool> wait_edge_sample(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t port);

// One request burst: 500 Hz on RTS for 84 half-periods, 85 writes to the MCR, DTR kept by
// `line_held`, ending with RTS on. False: channel 2 stopped changing and the burst was cut short.
bool send_request_tone(pc::Cpu& cpu, const core::ResidentState& state);

}  // namespace zib::line
