#include "zib/records/dos.h"

namespace zib::records::dos {

namespace {

using detail::call;
using detail::function;

// The transfer area holds kDosBufferSize bytes and the hooks' entry points follow it: a longer
// transfer is refused in every build, as a failed call, before anything is copied.
bool fits_transfer_area(std::size_t bytes) {
  return bytes <= core::ResidentState::kDosBufferSize;
}

// A read or a write of `count` bytes at `at` in the machine's memory: the count moved, or nothing.
std::optional<std::uint16_t> transfer(pc::Cpu& cpu, std::uint8_t function_number, std::uint16_t handle,
                                      pc::FarPtr at, std::uint16_t count) {
  pc::Registers r = function(function_number);
  r.bx = handle;
  r.cx = count;
  r.ds = at.segment;
  r.dx = at.offset;
  call(cpu, r);
  if (r.carry()) return std::nullopt;
  return r.ax;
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
  auto got = read_into(cpu, handle, state.dos_buffer, static_cast<std::uint16_t>(dest.size()));
  if (!got) return std::nullopt;
  std::size_t n = *got < dest.size() ? *got : dest.size();
  cpu.memory().read_block(state.dos_buffer.segment, state.dos_buffer.offset, dest.first(n));
  return n;
}

std::size_t write(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle,
                  std::span<const std::uint8_t> src) {
  if (!fits_transfer_area(src.size())) return 0;
  cpu.memory().write_block(state.dos_buffer.segment, state.dos_buffer.offset, src);
  return write_from(cpu, handle, state.dos_buffer, static_cast<std::uint16_t>(src.size())).value_or(0);
}

std::size_t write_at(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle,
                     std::uint32_t offset, std::span<const std::uint8_t> src) {
  if (seek(cpu, handle, Whence::kStart, offset) != offset) return 0;
  return write(cpu, state, handle, src);
}

std::optional<std::uint16_t> read_into(pc::Cpu& cpu, std::uint16_t handle, pc::FarPtr to,
                                       std::uint16_t count) {
  return transfer(cpu, core::dos_fn::kRead, handle, to, count);
}

std::optional<std::uint16_t> write_from(pc::Cpu& cpu, std::uint16_t handle, pc::FarPtr from,
                                        std::uint16_t count) {
  return transfer(cpu, core::dos_fn::kWrite, handle, from, count);
}

bool remove(pc::Cpu& cpu, pc::FarPtr path) {
  pc::Registers r = function(core::dos_fn::kDelete);
  r.ds = path.segment;
  r.dx = path.offset;
  call(cpu, r);
  return !r.carry();
}

Date date(pc::Cpu& cpu) {
  pc::Registers r = function(core::dos_fn::kGetDate);
  call(cpu, r);
  return {r.cx, r.dh(), r.dl()};
}

Time time(pc::Cpu& cpu) {
  pc::Registers r = function(core::dos_fn::kGetTime);
  call(cpu, r);
  return {r.ch(), r.cl(), r.dh()};
}

void print(pc::Cpu& cpu, pc::FarPtr text) {
  pc::Registers r = function(core::dos_fn::kPrint);
  r.ds = text.segment;
  r.dx = text.offset;
  call(cpu, r);
}

pc::FarPtr get_vector(pc::Cpu& cpu, std::uint8_t vector) {
  pc::Registers r = function(core::dos_fn::kGetVector, vector);
  call(cpu, r);
  return {r.es, r.bx};
}

void set_vector(pc::Cpu& cpu, std::uint8_t vector, pc::FarPtr handler) {
  pc::Registers r = function(core::dos_fn::kSetVector, vector);
  r.ds = handler.segment;
  r.dx = handler.offset;
  call(cpu, r);
}

pc::FarPtr indos_address(pc::Cpu& cpu) {
  pc::Registers r = function(core::dos_fn::kInDosAddress);
  call(cpu, r);
  return {r.es, r.bx};
}

void terminate(pc::Cpu& cpu, std::uint8_t code) {
  pc::Registers r = function(core::dos_fn::kTerminate, code);
  call(cpu, r);
}

void stay_resident(pc::Cpu& cpu, std::uint8_t code, std::uint16_t paragraphs) {
  pc::Registers r = function(core::dos_fn::kResident, code);
  r.dx = paragraphs;
  call(cpu, r);
}

}  // namespace zib::records::dos
