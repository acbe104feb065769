#include "app/drive.h"

#include <cctype>
#include <fstream>
#include <system_error>

namespace zib::app {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A drive set up before, by zib or by hand: an AUTOEXEC.BAT file or a ZIB folder, in any case.
bool is_zib_drive(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = upper(entry.path().filename().string());
    if ((name == "AUTOEXEC.BAT" && entry.is_regular_file(ec)) || (name == "ZIB" && entry.is_directory(ec)))
      return true;
  }
  return false;
}

}  // namespace

std::string prepare_drive(const std::filesystem::path& dir, bool may_create, int port) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool exists = fs::exists(dir, ec);
  if (exists && !fs::is_directory(dir, ec)) return dir.string() + " is not a directory";
  if (!exists) {
    if (!may_create) return dir.string() + " does not exist";
    if (!fs::create_directories(dir, ec) && ec) return "cannot create " + dir.string() + ": " + ec.message();
  }
  if (!fs::is_empty(dir, ec)) {
    if (ec) return "cannot read " + dir.string() + ": " + ec.message();
    // Someone's folder of other things: DOS would put its programs there and ZIB would not be in
    // it, so nothing is written.
    if (!is_zib_drive(dir))
      return dir.string() +
             " holds other files and is no ZIB drive (no AUTOEXEC.BAT, no ZIB folder): --drive takes an "
             "empty folder, which zib sets up, or a drive it set up before";
    return {};
  }

  // Host names in lower case, as the drive gives every file DOS creates; DOS text with CR LF.
  if (!fs::create_directory(dir / "zib", ec) && ec)
    return "cannot create " + (dir / "zib").string() + ": " + ec.message();
  // The prompt starts in ZIB's own directory, where its files are: DIR and TYPE show them there,
  // and ZIB S changes the colours of the config.zib that the window reads.
  std::ofstream autoexec(dir / "autoexec.bat", std::ios::binary);
  autoexec << "CD \\ZIB\r\nZIB " << port << "\r\n";
  if (!autoexec.flush()) return "cannot write " + (dir / "autoexec.bat").string();
  return {};
}

std::string zib_dos_path(std::uint16_t slot) {
  return "C:\\ZIB\\" + std::string(zib_file_name(slot));
}

std::vector<std::string> read_autoexec(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (upper(entry.path().filename().string()) != "AUTOEXEC.BAT" || !entry.is_regular_file(ec)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A DOS text file may end with the Ctrl+Z end-of-file mark.
      if (auto eof = line.find('\x1a'); eof != std::string::npos) {
        line.erase(eof);
        if (!line.empty()) lines.push_back(line);
        break;
      }
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
  return {};
}

}  // namespace zib::app
