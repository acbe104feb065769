#include "app/tools/files.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>

#include "app/terminal/options.h"

namespace zib::app::tools {

namespace {

bool same_name(std::string a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The entry of `dir` whose name is `name` in any case, or dir/name when there is none.
std::filesystem::path find_entry(const std::filesystem::path& dir, std::string_view name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (same_name(e.path().filename().string(), name)) return e.path();
  return dir / name;
}

}  // namespace

std::filesystem::path default_zib_file(std::string_view name) {
  std::filesystem::path drive = default_drive(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (drive.empty()) return {};
  return find_entry(find_entry(drive, "zib"), name);
}

}  // namespace zib::app::tools
