#include "zib/core/program_paths.h"

namespace zib::core {

namespace {
// DOS keeps an environment block below 32 KB, and a path below 128 bytes: a block without its
// double NUL or a path without an end gives no directory rather than a search through memory.
constexpr std::uint32_t kEnvironmentMax = 0x8000;
constexpr std::uint16_t kPathMax = 128;
}  // namespace

ProgramDirectory find_program_directory(const pc::Memory& mem, std::uint16_t env_segment) {
  ProgramDirectory none{DirectoryResult::not_found, {}, 0};
  std::uint32_t i = 0;
  while (!(mem.read8(env_segment, static_cast<std::uint16_t>(i)) == 0 &&
           mem.read8(env_segment, static_cast<std::uint16_t>(i + 1)) == 0)) {
    if (++i >= kEnvironmentMax) return none;
  }
  auto path = static_cast<std::uint16_t>(i + 4);  // the two NULs and the count word

  std::uint16_t dot = 0;
  for (;; ++dot) {
    if (dot >= kPathMax) return none;
    auto c = mem.read8(env_segment, static_cast<std::uint16_t>(path + dot));
    if (c == 0) return none;
    if (c == '.') break;
  }
  for (std::uint16_t back = dot; back-- > 0;) {
    if (mem.read8(env_segment, static_cast<std::uint16_t>(path + back)) == '\\') {
      auto length = static_cast<std::uint16_t>(back + 1);
      return {length > kMaxDirectory ? DirectoryResult::too_long : DirectoryResult::found,
              {env_segment, path},
              length};
    }
  }
  return none;
}

void write_paths(pc::Memory& mem, std::uint16_t psp_segment, const ProgramDirectory& dir) {
  for (auto& slot : kPathSlots) {
    std::uint16_t at = slot.offset;
    for (std::uint16_t i = 0; i < dir.length; ++i)
      mem.write8(psp_segment, at++,
                 mem.read8(dir.start.segment, static_cast<std::uint16_t>(dir.start.offset + i)));
    for (char c : slot.file_name) mem.write8(psp_segment, at++, static_cast<std::uint8_t>(c));
    mem.write8(psp_segment, at, 0);
  }
}

}  // namespace zib::core
