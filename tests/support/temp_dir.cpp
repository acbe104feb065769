#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zib::test_support {

namespace {

std::filesystem::path make_directory(std::string_view prefix) {
  std::string t = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(t.data())) throw std::runtime_error("no temporary directory");
  return t;
}

}  // namespace

TempDir::TempDir(std::string_view prefix) : path(make_directory(prefix)) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void TempDir::write(const std::string& rel, std::string_view bytes) const {
  std::filesystem::create_directories((path / rel).parent_path());
  std::ofstream(path / rel, std::ios::binary) << bytes;
}

std::string TempDir::read(const std::string& rel) const {
  return read_file(path / rel);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace zib::test_support
