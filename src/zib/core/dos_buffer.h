// The DOS transfer area: how ZIB's routines hand a buffer to a DOS call.
//
// DOS reads and writes bytes at DS:DX in the machine's memory, while ZIB's buffers are fields of
// ResidentState. Every DOS call that takes a buffer therefore goes through the transfer area at
// `dos_buffer` (kDosBufferSize bytes in ZIB's resident paragraphs): copy the bytes in, make the call
// with DS:DX = dos_buffer, copy the bytes out.
//
// The area is shared by every routine, in every interrupt. It stays whole because nothing can come
// between the copy and the DOS call: interrupts are taken only where time passes (a port access, an
// I/O delay, a service's work), and while DOS works its InDOS flag is set, so a nested tick starts no
// task that uses DOS. So: copy in immediately before the call, copy out immediately after it, with
// no port access or other call in between, and never keep data in the area across a second call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_image.h"
#include "zib/core/resident_state.h"

namespace zib::core {

// Copies bytes into the transfer area (at most kDosBufferSize) and points DS:DX at them; CX is the
// count copied.
inline void put_dos_buffer(pc::Cpu& cpu, const ResidentState& s, std::span<const std::uint8_t> bytes,
                           pc::Registers& r) {
  auto n = std::min<std::size_t>(bytes.size(), kDosBufferSize);
  cpu.memory().write_block(s.dos_buffer.segment, s.dos_buffer.offset, bytes.first(n));
  r.ds = s.dos_buffer.segment;
  r.dx = s.dos_buffer.offset;
  r.cx = static_cast<std::uint16_t>(n);
}

// Points DS:DX at the transfer area for a read of up to `count` bytes (at most kDosBufferSize).
inline void point_dos_buffer(const ResidentState& s, std::size_t count, pc::Registers& r) {
  r.ds = s.dos_buffer.segment;
  r.dx = s.dos_buffer.offset;
  r.cx = static_cast<std::uint16_t>(std::min<std::size_t>(count, kDosBufferSize));
}

// Copies the first out.size() bytes of the transfer area out (at most kDosBufferSize).
inline void get_dos_buffer(pc::Cpu& cpu, const ResidentState& s, std::span<std::uint8_t> out) {
  cpu.memory().read_block(s.dos_buffer.segment, s.dos_buffer.offset,
                          out.first(std::min<std::size_t>(out.size(), kDosBufferSize)));
}

}  // namespace zib::core
