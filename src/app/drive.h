// Drive C: on the host: the directory that stands for the simulated PC's disk, set up the first
// time so that the machine boots straight into ZIB.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zib::app {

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
