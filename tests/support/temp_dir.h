// A fresh host directory for one test (a drive C:, a folder for output files), removed with
// everything in it when the fixture goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zib::test_support {

class TempDir {
 public:
  // The directory is made under the host's temporary directory as PREFIX-XXXXXX.
  explicit TempDir(std::string_view prefix = "zib-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path path;

  // A file below the directory, its folders made as needed.
  void write(const std::string& rel, std::string_view bytes) const;
  std::string read(const std::string& rel) const;
};

// The whole of a host file; empty when there is none.
std::string read_file(const std::filesystem::path& p);

}  // namespace zib::test_support
