// The one door to DOS: every INT 21h call ZIB makes, the resident part's and the installer's.
//
// DOS reads into and writes from memory of the machine, so every buffer of the resident part goes
// through the small transfer area of the resident image (ResidentState::dos_buffer, kDosBufferSize
// bytes): the data is copied between it and the resident buffers around each call. A transfer that
// has its bytes in the machine already (the screen's image in video memory, the default book in the
// installer's scratch memory) goes straight from there. Paths and "$"-ended texts are strings in the
// machine's memory, given by their far address. Results come back as DOS gives them: the carry flag
// means failure, AX the handle, the count or the low word of a position.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pc/cpu.h"
#include "zib/core/platform.h"
#include "zib/core/resident_state.h"

namespace zib::records::dos {

enum class Whence : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

namespace detail {
inline pc::Registers function(std::uint8_t ah, std::uint8_t al = 0) {
  pc::Registers r;
  r.ax = static_cast<std::uint16_t>((ah << 8) | al);
  return r;
}
// The call works on the caller's registers in place: a copy of them, read back whole right after
// their fields were stored one by one, would stall the host CPU's store forwarding on every call.
inline void call(pc::Cpu& cpu, pc::Registers& r) {
  cpu.interrupt(core::vector::kDos, r);
}
}  // namespace detail

// Opens a file; on failure DOS's error code goes to *error when one is given.
std::optional<std::uint16_t> open(pc::Cpu& cpu, pc::FarPtr path, std::uint8_t mode,
                                  std::uint16_t* error = nullptr);
// Creates (or cuts to zero length) a file with normal attributes.
std::optional<std::uint16_t> create(pc::Cpu& cpu, pc::FarPtr path);
void close(pc::Cpu& cpu, std::uint16_t handle);
// Moves the file position; gives the new position from the start of the file. Inline, because a
// lookup seeks once per record and mostly drops the result, which an out-of-line call would build
// in memory and load back whole.
inline std::optional<std::uint32_t> seek(pc::Cpu& cpu, std::uint16_t handle, Whence whence,
                                         std::uint32_t offset) {
  pc::Registers r = detail::function(core::dos_fn::kSeek, static_cast<std::uint8_t>(whence));
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(offset >> 16);
  r.dx = static_cast<std::uint16_t>(offset);
  detail::call(cpu, r);
  if (r.carry()) return std::nullopt;
  return (std::uint32_t{r.dx} << 16) | r.ax;
}
// Reads up to dest.size() bytes; gives the count read, short at the end of the file, or nothing
// when the call failed (a disk error, a bad handle), which a caller can tell from an end of file.
// More than ResidentState::kDosBufferSize bytes is refused as a failed call, with nothing read.
std::optional<std::size_t> read(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle,
                                std::span<std::uint8_t> dest);
// Writes the bytes; gives the count written, 0 on an error. More than ResidentState::kDosBufferSize
// bytes is refused: nothing is written and the count is 0. An empty span sets the file's length to
// the current position, as DOS does for a write of 0 bytes.
std::size_t write(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle,
                  std::span<const std::uint8_t> src);
// Writes the bytes at `offset` from the start of the file; gives the count written. When the file
// position cannot be put there, nothing is written and the count is 0: a write at wherever the last
// call left the position would land on other data (another record, the header, another entry).
std::size_t write_at(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle,
                     std::uint32_t offset, std::span<const std::uint8_t> src);
// Reads up to `count` bytes straight into the machine's memory at `to`, in one call: the count read,
// or nothing when the call failed.
std::optional<std::uint16_t> read_into(pc::Cpu& cpu, std::uint16_t handle, pc::FarPtr to,
                                       std::uint16_t count);
// Writes `count` bytes straight from the machine's memory at `from`, in one call: the count written,
// or nothing when the call failed.
std::optional<std::uint16_t> write_from(pc::Cpu& cpu, std::uint16_t handle, pc::FarPtr from,
                                        std::uint16_t count);
// Deletes a file; false when DOS refused (no such file, a write-protected disk).
bool remove(pc::Cpu& cpu, pc::FarPtr path);

// The DOS date and time.
struct Date {
  std::uint16_t year;  // 1980 to 2099
  std::uint8_t month, day;
};
Date date(pc::Cpu& cpu);
struct Time {
  std::uint8_t hour, minute, second;
};
Time time(pc::Cpu& cpu);

// --- The program's own calls, made by the installer.

// Prints a "$"-ended text on the console.
void print(pc::Cpu& cpu, pc::FarPtr text);
// The handler an interrupt vector points at, and setting it.
pc::FarPtr get_vector(pc::Cpu& cpu, std::uint8_t vector);
void set_vector(pc::Cpu& cpu, std::uint8_t vector, pc::FarPtr handler);
// Where DOS keeps its InDOS flag, which says that DOS is inside a call.
pc::FarPtr indos_address(pc::Cpu& cpu);
// Ends the program with a return code, giving back all its memory; or keeping the first
// `paragraphs` of it resident. Either returns only if DOS does.
void terminate(pc::Cpu& cpu, std::uint8_t code);
void stay_resident(pc::Cpu& cpu, std::uint8_t code, std::uint16_t paragraphs);

}  // namespace zib::records::dos
