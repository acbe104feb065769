// Where the host tools find ZIB's files when none is named: in the program directory of the drive
// the terminal front end uses by default ($XDG_DATA_HOME/zib, else ~/.local/share/zib), whose C:\ZIB
// is the host folder "zib". DOS names match host names in any case there, so the file is looked up
// that way too.
#pragma once

#include <filesystem>
#include <string_view>

namespace zib::app::tools {

// The path of `name` in the default drive's program directory; empty when neither XDG_DATA_HOME
// nor HOME is set.
std::filesystem::path default_zib_file(std::string_view name);

}  // namespace zib::app::tools
