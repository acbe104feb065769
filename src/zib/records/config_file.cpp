#include "zib/records/config_file.h"

#include <array>
#include <span>
#include <string_view>

#include "zib/core/program_paths.h"
#include "zib/records/dos.h"

namespace zib::records::config {

namespace {

using Bytes = std::array<std::uint8_t, core::Settings::kSize>;

// The bytes the installer takes: the five colours and the option flags.
constexpr std::size_t kLoadedAtInstall = 6;

// The name as the program directory's path slot ends in it.
constexpr std::string_view kFileName = [] {
  for (const auto& slot : core::kPathSlots)
    if (slot.offset == core::kConfigPath) return slot.file_name;
  return std::string_view{};
}();
static_assert(kFileName == "config.zib");

pc::FarPtr path(const core::ResidentState& state) {
  return {state.psp_segment, core::kConfigPath};
}

Bytes bytes_of(const core::Settings& settings) {
  Bytes b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = settings.byte(i);
  return b;
}

// The bytes read replace as many settings from the first; a short file leaves the rest.
void take(core::Settings& settings, std::span<const std::uint8_t> read) {
  for (std::size_t i = 0; i < read.size(); ++i) settings.byte(i) = read[i];
}

// Reads up to b.size() bytes of the open file into the settings; false when the read failed.
bool read_into_settings(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle,
                        std::span<std::uint8_t> b) {
  auto got = dos::read(cpu, state, handle, b);
  if (!got) return false;
  take(state.settings, b.first(*got));
  return true;
}

}  // namespace

void load_at_install(pc::Cpu& cpu, core::ResidentState& state) {
  auto handle = dos::open(cpu, path(state), core::dos_open::kRead);
  if (!handle) return;
  std::array<std::uint8_t, kLoadedAtInstall> b{};
  read_into_settings(cpu, state, *handle, b);
  dos::close(cpu, *handle);
}

void load(pc::Cpu& cpu, core::ResidentState& state) {
  auto handle = dos::open(cpu, path(state), core::dos_open::kReadWrite);
  if (!handle) return;
  Bytes b{};
  dos::seek(cpu, *handle, dos::Whence::kStart, 0);
  read_into_settings(cpu, state, *handle, b);
  dos::close(cpu, *handle);
}

void store(pc::Cpu& cpu, const core::ResidentState& state) {
  std::uint16_t error = 0;
  auto handle = dos::open(cpu, path(state), core::dos_open::kReadWrite, &error);
  if (!handle && error == core::dos_error::kFileNotFound) handle = dos::create(cpu, path(state));
  if (!handle) return;
  auto bytes = bytes_of(state.settings);
  dos::seek(cpu, *handle, dos::Whence::kStart, 0);
  // A longer file is cut behind the 8 bytes (a write of nothing sets the length).
  if (dos::write(cpu, state, *handle, bytes) == bytes.size()) dos::write(cpu, state, *handle, {});
  dos::close(cpu, *handle);
}

std::optional<std::uint16_t> open_here(pc::Cpu& cpu, pc::FarPtr work) {
  auto& mem = cpu.memory();
  mem.write_block(work.segment, work.offset,
                  std::span(reinterpret_cast<const std::uint8_t*>(kFileName.data()), kFileName.size()));
  mem.write8(work.segment, static_cast<std::uint16_t>(work.offset + kFileName.size()), 0);
  auto handle = dos::open(cpu, work, core::dos_open::kReadWrite);
  if (!handle) handle = dos::create(cpu, work);
  return handle;
}

bool read(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle) {
  Bytes b{};
  return read_into_settings(cpu, state, handle, b);
}

void write_over(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle) {
  dos::seek(cpu, handle, dos::Whence::kStart, 0);
  dos::write(cpu, state, handle, bytes_of(state.settings));
}

}  // namespace zib::records::config
