#include "app/drive.h"

#include <fstream>
#include <system_error>

namespace zib::app {

std::string prepare_drive(const std::filesystem::path& dir, bool may_create, int port) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool exists = fs::exists(dir, ec);
  if (exists && !fs::is_directory(dir, ec)) return dir.string() + " is not a directory";
  if (!exists) {
    if (!may_create) return dir.string() + " does not exist";
    if (!fs::create_directories(dir, ec) && ec) return "cannot create " + dir.string() + ": " + ec.message();
  }
  if (!fs::is_empty(dir, ec)) return ec ? "cannot read " + dir.string() + ": " + ec.message() : std::string();

  if (!fs::create_directory(dir / "ZIB", ec) && ec) return "cannot create " + (dir / "ZIB").string() + ": " + ec.message();
  // DOS text: CR LF line ends.
  std::ofstream autoexec(dir / "AUTOEXEC.BAT", std::ios::binary);
  autoexec << "ZIB " << port << "\r\n";
  if (!autoexec.flush()) return "cannot write " + (dir / "AUTOEXEC.BAT").string();
  return {};
}

}  // namespace zib::app
