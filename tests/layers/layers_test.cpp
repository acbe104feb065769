// The layers hold apart: ZIB reaches the PC only through the CPU and memory interface (its ports,
// memory and interrupts), the PC knows nothing above it, the line knows only the PC, and the product
// is built from src/ alone. Inside ZIB the folders are a stack, each using only those before it.
// Every quoted #include of src/ is checked against the rules of the layer its file is in, and every
// one of src/zib against ZIB's stack; and each machine service ZIB calls is reached through its one
// file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace zib {
namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string_view folder;                    // below src/; "" for the files at the top of src/
  std::vector<std::string_view> may_include;  // folders, or single headers
};

// src/app, the front ends, is the top: it may include every folder of src/, and, like every layer,
// nothing from bench/ or tests/ (nor a path that climbs out of src/), so that the product is built
// from src/ alone. src/main.cpp is the front ends'.
const std::vector<Layer> kLayers = {
    {"zib", {"zib/", "pc/cpu.h", "pc/memory.h"}},
    {"phone", {"phone/", "pc/"}},
    {"pc", {"pc/"}},
    {"app", {"app/", "zib/", "phone/", "pc/"}},
    {"", {"app/"}},
};

// A module of ZIB: the files whose path below src/ begins with one of these.
using Module = std::vector<std::string_view>;

// ZIB's stack, from the floor up. A file of src/zib may include its own module and the modules of
// every step before its own; the modules of one step stand apart (no pane includes another). A file
// that is in no module is refused too, so that a new file takes its place in the order.
//
// The block's starting values are in core/ beside state_values.h (core/line_timing.h,
// core/mf_reference.h, core/dial_timing.h, core/dialtone_weights.h, core/book_layout.h,
// core/dial_key_scancodes.h), as is the CPU-cost table (core/code_time.h): the state block is
// built from them, so they stand at the floor with it and the stack needs no exception. Each keeps
// the namespace of the routines that count it down or read it (line::, dialer::, records::book::,
// window::), so that its name still says whose it is.
const std::vector<std::vector<Module>> kZibStack = {
    {{"zib/core/"}},     // the state block, its starting values, ZIB's view of the PC
    {{"zib/line/"}},     // the serial-line handler, the receiver, the held line
    {{"zib/records/"}},  // the files, the call-record task, and the one door for DOS calls
    {{"zib/dialer/"}},   // the pulse dialer
    // The window, in its layers: the screen (cells, texts, bars, key codes, the wait for a key,
    // and the one door for BIOS calls), the fields and the pane rows the panes share, the panes,
    // the frame with the focus and the key loop, and the activation.
    {{"zib/window/screen.", "zib/window/bios."}},
    {{"zib/window/fields.", "zib/window/line_editor."}},
    {{"zib/window/log_pane."},
     {"zib/window/book_pane."},
     {"zib/window/dial_pane."},
     {"zib/window/options_pane."}},
    {{"zib/window/layout."}},
    {{"zib/window/activation."}},
    {{"zib/setup/"}},    // the colour setup
    {{"zib/program/"}},  // the installer, and the hooks that start everything
};

struct Place {
  std::size_t step, module;
};

std::optional<Place> place_in_stack(std::string_view path) {
  for (std::size_t step = 0; step < kZibStack.size(); ++step)
    for (std::size_t module = 0; module < kZibStack[step].size(); ++module)
      for (std::string_view prefix : kZibStack[step][module])
        if (path.starts_with(prefix)) return Place{step, module};
  return std::nullopt;
}

bool allowed(const Layer& layer, std::string_view header) {
  for (std::string_view a : layer.may_include)
    if (a.back() == '/' ? header.starts_with(a) : header == a) return true;
  return false;
}

bool below_in_stack(const Place& file, std::string_view header) {
  auto h = place_in_stack(header);
  if (!h) return false;
  return h->step < file.step || (h->step == file.step && h->module == file.module);
}

const Layer* layer_of(std::string_view file) {
  auto slash = file.find('/');
  std::string_view folder = slash == std::string_view::npos ? "" : file.substr(0, slash);
  for (const Layer& layer : kLayers)
    if (layer.folder == folder) return &layer;
  return nullptr;
}

// Every quoted include that breaks its layer's rule or ZIB's stack, as "FILE: HEADER", and every
// file in no layer, or in src/zib in no module of the stack, as "FILE: not in a layer" or
// "FILE: not in ZIB's stack"; FILE relative to src/.
std::vector<std::string> violations(const fs::path& src) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::string file = fs::relative(entry.path(), src).generic_string();
    const Layer* layer = layer_of(file);
    if (!layer) {
      out.push_back(file + ": not in a layer");
      continue;
    }
    std::optional<Place> place;
    if (layer->folder == "zib") {
      place = place_in_stack(file);
      if (!place) out.push_back(file + ": not in ZIB's stack");
    }
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::string_view l = line;
      l.remove_prefix(std::min(l.find_first_not_of(" \t"), l.size()));
      if (!l.starts_with("#include \"")) continue;
      l.remove_prefix(10);
      std::string_view header = l.substr(0, l.find('"'));
      bool climbs_out = header.find("..") != std::string_view::npos;
      bool breaks_stack = place && header.starts_with("zib/") && !below_in_stack(*place, header);
      if (climbs_out || !allowed(*layer, header) || breaks_stack)
        out.push_back(file + ": " + std::string(header));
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

// The front ends and every other layer take nothing from the benchmarks or the tests, by their
// folder or by a path that climbs out of src/; a folder of src/ without a rule is refused.
TEST(Layers, AnIncludeFromOutsideTheSourceTreeIsFound) {
  test_support::TempDir src("zib-layers");
  src.write("app/tools/decode.cpp",
            "#include \"app/tools/decode.h\"\n#include \"zib/core/resident_image.h\"\n"
            "#include \"bench/reception/linear_receiver.h\"\n#include \"support/temp_dir.h\"\n");
  src.write("app/runner/runner.cpp",
            "#include \"app/runner/runner.h\"\n#include \"../../tests/support/calls.h\"\n");
  src.write("main.cpp", "#include \"app/main.h\"\n#include \"tests/support/temp_dir.h\"\n");
  src.write("pc/uart.cpp", "#include \"pc/uart.h\"\n#include \"pc/../../bench/host_clock.h\"\n");
  src.write("zib/core/a.cpp", "#include \"zib/core/a.h\"\n#include \"support/fnv1a.h\"\n");
  src.write("extra/x.cpp", "#include \"pc/cpu.h\"\n");
  EXPECT_EQ(violations(src.path), (std::vector<std::string>{
                                      "app/runner/runner.cpp: ../../tests/support/calls.h",
                                      "app/tools/decode.cpp: bench/reception/linear_receiver.h",
                                      "app/tools/decode.cpp: support/temp_dir.h",
                                      "extra/x.cpp: not in a layer",
                                      "main.cpp: tests/support/temp_dir.h",
                                      "pc/uart.cpp: pc/../../bench/host_clock.h",
                                      "zib/core/a.cpp: support/fnv1a.h",
                                  }));
}

// ZIB's stack: an include of a later step, of a sibling pane or of a file in no module is found,
// and so is such a file itself; includes downward and inside a module are not.
TEST(Layers, AnIncludeUpZibsStackIsFound) {
  test_support::TempDir src("zib-layers");
  src.write("zib/core/resident_state.h",
            "#include \"zib/core/platform.h\"\n#include \"zib/line/line_timing.h\"\n");
  src.write("zib/line/line_event.cpp",
            "#include \"zib/core/resident_state.h\"\n#include \"zib/line/adapter.h\"\n");
  src.write("zib/records/call_recorder.cpp",
            "#include \"zib/line/line_hold.h\"\n#include \"zib/window/activation.h\"\n");
  src.write("zib/tools/extra.cpp", "#include \"zib/core/platform.h\"\n");
  src.write("zib/window/fields.cpp",
            "#include \"zib/window/screen.h\"\n#include \"zib/window/book_pane.h\"\n");
  src.write("zib/window/log_pane.cpp",
            "#include \"zib/window/fields.h\"\n#include \"zib/window/book_pane.h\"\n#include "
            "\"zib/dialer/pulse_dialer.h\"\n");
  src.write("zib/window/layout.cpp", "#include \"zib/window/log_pane.h\"\n#include \"zib/window/extra.h\"\n");
  src.write("zib/window/extra.cpp", "#include \"zib/window/screen.h\"\n");
  src.write("zib/setup/colour_setup.cpp",
            "#include \"zib/window/layout.h\"\n#include \"zib/program/installer.h\"\n");
  src.write("zib/program/installer.cpp",
            "#include \"zib/setup/colour_setup.h\"\n#include \"zib/core/platform.h\"\n");
  EXPECT_EQ(violations(src.path), (std::vector<std::string>{
                                      "zib/core/resident_state.h: zib/line/line_timing.h",
                                      "zib/records/call_recorder.cpp: zib/window/activation.h",
                                      "zib/setup/colour_setup.cpp: zib/program/installer.h",
                                      "zib/tools/extra.cpp: not in ZIB's stack",
                                      "zib/window/extra.cpp: not in ZIB's stack",
                                      "zib/window/fields.cpp: zib/window/book_pane.h",
                                      "zib/window/layout.cpp: zib/window/extra.h",
                                      "zib/window/log_pane.cpp: zib/window/book_pane.h",
                                  }));
}

// One door per machine service: the file of src/zib that alone may raise each software interrupt
// ZIB calls, named as the call names its vector, and the one file that reads and writes config.zib
// (program_paths.h only names its slot). A call naming a vector not in the table is refused too.
struct Door {
  std::string_view use;   // how a file names the service
  std::string_view file;  // the file below src/ that may, without its extension
};
const std::vector<Door> kDoors = {
    {"interrupt(core::vector::kDos", "zib/records/dos"},
    {"interrupt(core::vector::kKeyboardBios", "zib/window/bios"},
    {"interrupt(core::vector::kVideo", "zib/window/bios"},
    {"interrupt(core::vector::kSystemServices", "zib/line/line_event"},
    {"kConfigPath", "zib/records/config_file"},
    {"kConfigPath", "zib/core/program_paths"},
};

// Every use of a service outside its door, as "FILE: USE", and every interrupt raised with a
// vector the table does not name, as "FILE: interrupt(...".
std::vector<std::string> doors_passed_by(const fs::path& src) {
  std::vector<std::string> out;
  if (!fs::is_directory(src / "zib")) return out;
  for (const auto& entry : fs::recursive_directory_iterator(src / "zib")) {
    auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::string file = fs::relative(entry.path(), src).generic_string();
    std::string stem = file.substr(0, file.rfind('.'));
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      for (std::size_t at = line.find(".interrupt("); at != std::string::npos;
           at = line.find(".interrupt(", at + 1)) {
        std::string_view call = std::string_view(line).substr(at + 1);
        call = call.substr(0, call.find(','));
        if (std::none_of(kDoors.begin(), kDoors.end(), [&](const Door& d) { return call == d.use; }))
          out.push_back(file + ": " + std::string(call));
      }
      for (const Door& door : kDoors) {
        if (line.find(door.use) == std::string::npos) continue;
        if (std::none_of(kDoors.begin(), kDoors.end(),
                         [&](const Door& d) { return d.use == door.use && d.file == stem; }))
          out.push_back(file + ": " + std::string(door.use));
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(Doors, EachMachineServiceIsReachedThroughItsOneFile) {
  EXPECT_EQ(doors_passed_by(ZIB_SOURCE_DIR "/src"), std::vector<std::string>{});
}

TEST(Doors, AServiceReachedOutsideItsDoorIsFound) {
  test_support::TempDir src("zib-doors");
  src.write("zib/records/dos.h",
            "inline void call(pc::Cpu& cpu, pc::Registers& r) { cpu.interrupt(core::vector::kDos, r); }\n");
  src.write("zib/window/bios.cpp",
            "  cpu.interrupt(core::vector::kKeyboardBios, r);\n  cpu.interrupt(core::vector::kVideo, r);\n");
  src.write("zib/records/config_file.cpp",
            "  dos::open(cpu, {state.psp_segment, core::kConfigPath}, mode);\n");
  src.write("zib/window/activation.cpp",
            "  cpu.interrupt(core::vector::kDos, r);\n  cpu.interrupt(core::vector::kVideo, r);\n"
            "  dos::open(cpu, {s.psp_segment, core::kConfigPath}, mode);\n");
  src.write("zib/setup/colour_setup.cpp", "  cpu.interrupt(0x16, r);\n");
  EXPECT_EQ(doors_passed_by(src.path), (std::vector<std::string>{
                                           "zib/setup/colour_setup.cpp: interrupt(0x16",
                                           "zib/window/activation.cpp: interrupt(core::vector::kDos",
                                           "zib/window/activation.cpp: interrupt(core::vector::kVideo",
                                           "zib/window/activation.cpp: kConfigPath",
                                       }));
}

}  // namespace
}  // namespace zib
