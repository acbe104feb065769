// Where ZIB keeps its files: in the directory of the program file, as DOS names it after the
// environment strings. The four full paths are written into fixed 32-byte slots of the PSP (over
// its call stub, file control blocks and command tail, no longer needed once the tail has been
// read), so they take no resident memory.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "pc/memory.h"

namespace zib::core {

inline constexpr std::uint16_t kLogPath = 0x50;
inline constexpr std::uint16_t kNotebookPath = 0x70;
inline constexpr std::uint16_t kConfigPath = 0x90;
inline constexpr std::uint16_t kScreenPath = 0xB0;
inline constexpr std::uint16_t kPathSlot = 32;

struct PathSlot {
  std::uint16_t offset;
  std::string_view file_name;
};
inline constexpr std::array<PathSlot, 4> kPathSlots{{
    {kLogPath, "zib.log"},
    {kNotebookPath, "notebook.dbf"},
    {kConfigPath, "config.zib"},
    {kScreenPath, "tempor.tmp"},
}};

// The longest directory (drive and final backslash included) for which every file name and its
// NUL still fit in a slot.
inline constexpr std::uint16_t kMaxDirectory = [] {
  std::size_t longest = 0;
  for (auto& slot : kPathSlots) longest = std::max(longest, slot.file_name.size());
  return static_cast<std::uint16_t>(kPathSlot - longest - 1);
}();
static_assert(kMaxDirectory == 19);

enum class DirectoryResult { found, not_found, too_long };

struct ProgramDirectory {
  DirectoryResult result;
  pc::FarPtr start;      // first character of the program's path in the environment block
  std::uint16_t length;  // up to and including the backslash
};

// Finds the program's directory in the environment block at env_segment: the program path after
// the double NUL and the count word, up to the last backslash before the path's first dot.
ProgramDirectory find_program_directory(const pc::Memory& mem, std::uint16_t env_segment);

// Writes directory + file name + NUL into the four slots of the PSP. The directory must be found
// and fit (length at most kMaxDirectory).
void write_paths(pc::Memory& mem, std::uint16_t psp_segment, const ProgramDirectory& dir);

}  // namespace zib::core
