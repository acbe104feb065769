// The layers hold apart: ZIB reaches the PC only through the CPU and memory interface (its ports,
// memory and interrupts), the PC knows nothing above it, and the line knows only the PC. Every
// quoted #include of src/ is checked against the rules of the layer its file is in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace zib {
namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string_view folder;                    // below src/
  std::vector<std::string_view> may_include;  // folders, or single headers
};

// src/app, the front ends, is the top: it may include everything.
const std::vector<Layer> kLayers = {
    {"zib", {"zib/", "pc/cpu.h", "pc/memory.h"}},
    {"phone", {"phone/", "pc/"}},
    {"pc", {"pc/"}},
};

bool allowed(const Layer& layer, std::string_view header) {
  for (std::string_view a : layer.may_include)
    if (a.back() == '/' ? header.starts_with(a) : header == a) return true;
  return false;
}

// Every quoted include that breaks its layer's rule, as "FILE: HEADER", FILE relative to src/.
std::vector<std::string> violations(const fs::path& src) {
  std::vector<std::string> out;
  for (const Layer& layer : kLayers) {
    fs::path dir = src / layer.folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        std::string_view l = line;
        l.remove_prefix(std::min(l.find_first_not_of(" \t"), l.size()));
        if (!l.starts_with("#include \"")) continue;
        l.remove_prefix(10);
        std::string_view header = l.substr(0, l.find('"'));
        if (!allowed(layer, header))
          out.push_back(fs::relative(entry.path(), src).generic_string() + ": " + std::string(header));
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Layers, EveryIncludeOfTheSourceTreeKeepsToItsLayer) {
  EXPECT_EQ(violations(ZIB_SOURCE_DIR "/src"), std::vector<std::string>{});
}

// The check itself, on a small tree with a deliberate violation of each rule beside what is allowed.
TEST(Layers, AnIncludeAcrossALayerIsFound) {
  test_support::TempDir src("zib-layers");
  src.write(
      "zib/core/a.h",
      "#include \"zib/core/b.h\"\n#include \"pc/cpu.h\"\n#include \"pc/memory.h\"\n#include <vector>\n");
  src.write("zib/line/b.cpp",
            "#include \"pc/uart.h\"\n  #include \"phone/line.h\"\n#include \"app/runner/runner.h\"\n");
  src.write("pc/dos/c.cpp", "#include \"pc/machine.h\"\n#include \"zib/core/resident_state.h\"\n");
  src.write("phone/d.h", "#include \"pc/uart.h\"\n#include \"phone/e.h\"\n#include \"zib/line/adapter.h\"\n");
  src.write("app/e.cpp", "#include \"zib/core/a.h\"\n#include \"pc/uart.h\"\n#include \"phone/d.h\"\n");
  EXPECT_EQ(violations(src.path), (std::vector<std::string>{
                                      "pc/dos/c.cpp: zib/core/resident_state.h",
                                      "phone/d.h: zib/line/adapter.h",
                                      "zib/line/b.cpp: app/runner/runner.h",
                                      "zib/line/b.cpp: pc/uart.h",
                                      "zib/line/b.cpp: phone/line.h",
                                  }));
}

}  // namespace
}  // namespace zib
