#include "zib/records/dos_file.h"

namespace zib::records::dos {

namespace {

using detail::call;
using detail::function;

// The transfer area holds kDosBufferSize bytes and the hooks' entry points follow it: a longer
// transfer is refused in every build, as a failed call, before anything is copied.
bool fits_transfer_area(std::size_t bytes) {
  return bytes <= core::ResidentState::kDosBufferSize;
}

}  // namespace

std::optional<std::uint16_t> open(pc::Cpu& cpu, pc::FarPtr path, std::uint8_t mode, std::uint16_t* error) {
  pc::Registers r = function(core::dos_fn::kOpen, mode);
  r.ds = path.segment;
  r.dx = path.offset;
  call(cpu, r);
  if (r.carry()) {
    if (error) *error = r.ax;
    return std::nullopt;
  }
  return r.ax;
}

std::optional<std::uint16_t> create(pc::Cpu& cpu, pc::FarPtr path) {
  pc::Registers r = function(core::dos_fn::kCreate);
  r.cx = 0;
  r.ds = path.segment;
  r.dx = path.offset;
  call(cpu, r);
  if (r.carry()) return std::nullopt;
  return r.ax;
}

void close(pc::Cpu& cpu, std::uint16_t handle) {
  pc::Registers r = function(core::dos_fn::kClose);
  r.bx = handle;
  call(cpu, r);
}

std::optional<std::size_t> read(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle,
                                std::span<std::uint8_t> dest) {
  if (!fits_transfer_area(dest.size())) return std::nullopt;
  pc::Registers r = function(core::dos_fn::kRead);
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(dest.size());
  r.ds = state.dos_buffer.segment;
  r.dx = state.dos_buffer.offset;
  call(cpu, r);
  if (r.carry()) return std::nullopt;
  std::size_t n = r.ax < dest.size() ? r.ax : dest.size();
  cpu.memory().read_block(state.dos_buffer.segment, state.dos_buffer.offset, dest.first(n));
  return n;
}

std::size_t write(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle,
                  std::span<const std::uint8_t> src) {
  if (!fits_transfer_area(src.size())) return 0;
  cpu.memory().write_block(state.dos_buffer.segment, state.dos_buffer.offset, src);
  pc::Registers r = function(core::dos_fn::kWrite);
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(src.size());
  r.ds = state.dos_buffer.segment;
  r.dx = state.dos_buffer.offset;
  call(cpu, r);
  if (r.carry()) return 0;
  return r.ax;
}

std::size_t write_at(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle,
                     std::uint32_t offset, std::span<const std::uint8_t> src) {
  if (seek(cpu, handle, Whence::kStart, offset) != offset) return 0;
  return write(cpu, state, handle, src);
}

}  // namespace zib::records::dos
