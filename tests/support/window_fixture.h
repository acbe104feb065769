// A PC with DOS at its prompt and ZIB installed from it ("ZIB 1"), for driving the pop-up window the
// way a person does: keys typed on the keyboard, the window read from video memory, ZIB's files read
// from the drive. A telephone line on COM1 for the tests whose window a call opens.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/prompt.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "phone/line.h"
#include "support/temp_dir.h"
#include "zib/core/resident_image.h"
#include "zib/core/resident_state.h"
#include "zib/program/installer.h"

namespace zib::window::testing {

// The four options of option_flags, all on: the defaults.
inline constexpr std::uint8_t kAllOptions =
    core::option::kSound | core::option::kFilter | core::option::kShowWindow | core::option::kAutolift;

// A config.zib: the five colours, then the options, Retr. Dial and Ring count.
inline std::string config_bytes(std::uint8_t options = kAllOptions, std::uint8_t redial = 1,
                                std::uint8_t ring = 2, std::string colours = "\x1F\x1E\x30\x1F\x1F") {
  return colours +
         std::string{static_cast<char>(options), static_cast<char>(redial), static_cast<char>(ring)};
}

struct WindowPcOptions {
  pc::MachineConfig machine{};
  bool line = false;                                         // a telephone line on COM1
  std::vector<std::pair<std::string, std::string>> files{};  // put into C:\ZIB before the boot
  std::function<void(pc::Dos&)> programs{};                  // more programs for the prompt
  std::vector<std::string> autoexec{"ZIB 1"};
};

class WindowPc {
 public:
  explicit WindowPc(WindowPcOptions o = {}) : dir_("zib-window"), m(o.machine), dos(m, {dir_.path}) {
    dos.register_program({"ZIB", "C:\\ZIB\\ZIB.EXE", core::image::kProgramParagraphs,
                          [this](pc::Machine& mm, pc::Dos&, std::uint16_t p) {
                            psp = p;
                            program::zib_program(mm.cpu, p);
                          }});
    pc::register_tools(dos);
    if (o.programs) o.programs(dos);
    dos.install_images();
    for (const auto& [name, bytes] : o.files) put(name, bytes);
    if (o.line) line = std::make_unique<phone::Line>(m, 1, 7);
    m.start([this, autoexec = o.autoexec] { dos.run_shell(pc::command_prompt({autoexec})); });
    m.run_until(pc::seconds(1));
  }
  ~WindowPc() {
    m.stop();
    line.reset();
  }
  WindowPc(const WindowPc&) = delete;
  WindowPc& operator=(const WindowPc&) = delete;

  core::ResidentState& state() { return core::resident_state_at(m.memory, psp); }

  void run_for(double s) { m.run_until(m.now() + pc::seconds(s)); }
  // Types one keystroke after the one before and lets a tenth of a second pass.
  void key(std::uint8_t scan, std::uint8_t modifiers = 0) {
    next_key_ = m.keyboard.type_at(std::max(next_key_, m.now()), {scan, modifiers});
    m.run_until(next_key_ + pc::seconds(0.1));
  }
  void keys(std::initializer_list<std::uint8_t> scans) {
    for (auto s : scans) key(s);
  }
  void type(std::string_view text) {
    for (char c : text) {
      auto k = pc::keystroke_for(c);
      key(k->scan, k->modifiers);
    }
  }
  void hotkey() { key(pc::keystroke_for('k')->scan, pc::mod::kCtrl | pc::mod::kAlt); }

  // The page as ZIB writes it: at video_segment, whatever the adapter shows.
  std::uint16_t segment() { return state().video_segment; }
  pc::Cell cell(int row, int col) {
    auto off = static_cast<std::uint16_t>(160 * row + 2 * col);
    return {m.memory.read8(segment(), off), m.memory.read8(segment(), static_cast<std::uint16_t>(off + 1))};
  }
  std::string text(int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(cell(row, col + i).ch));
    return s;
  }
  std::vector<std::uint8_t> page() {
    std::vector<std::uint8_t> b(4000);
    m.memory.read_block(segment(), 0, b);
    return b;
  }

  std::filesystem::path file(std::string_view name) const { return dir_.path / "zib" / std::string(name); }
  void put(std::string_view name, std::string_view bytes) const {
    std::filesystem::create_directories(dir_.path / "zib");
    std::ofstream(file(name), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }
  std::string get(std::string_view name) const {
    std::ifstream f(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  pc::HostDrive::Faults& faults() { return dos.drive().faults(); }

 private:
  test_support::TempDir dir_;
  pc::Ticks next_key_ = 0;

 public:
  pc::Machine m;
  pc::Dos dos;
  std::unique_ptr<phone::Line> line;
  std::uint16_t psp = 0;
};

}  // namespace zib::window::testing
