// Drive C: on the host: the directory that stands for the simulated PC's disk, set up the first
// time so that the machine boots straight into ZIB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zib/core/program_paths.h"

namespace zib::app {

// The name ZIB gives one of its files in its program directory, by the file's path slot
// (core::kLogPath, kNotebookPath, kConfigPath, kScreenPath).
constexpr std::string_view zib_file_name(std::uint16_t slot) {
  for (const core::PathSlot& s : core::kPathSlots)
    if (s.offset == slot) return s.file_name;
  return {};
}
// Its DOS path where the drives zib sets up keep it, in ZIB's program directory C:\ZIB.
std::string zib_dos_path(std::uint16_t slot);

// Makes `dir` ready to be drive C:. A directory that does not exist yet (when `may_create`) or is
// empty is a first start: it gets the program directory ZIB and an AUTOEXEC.BAT that installs ZIB
// on COM`port`. A drive already in use (one with an AUTOEXEC.BAT or a ZIB folder, in any case) is
// left exactly as it is; any other folder with something in it is refused. Returns an error
// message, or empty.
std::string prepare_drive(const std::filesystem::path& dir, bool may_create, int port);

// The lines of C:\AUTOEXEC.BAT (its name in any case), which the prompt runs at start; none when
// the drive has no such file.
std::vector<std::string> read_autoexec(const std::filesystem::path& dir);

}  // namespace zib::app
