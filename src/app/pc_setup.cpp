#include "app/pc_setup.h"

#include <stdlib.h>

#include <stdexcept>

#include "app/cp437.h"
#include "zib/core/resident_image.h"
#include "zib/program/installer.h"

namespace zib::app {

Pc::Pc(PcOptions options) : options_(std::move(options)) {
  if (options_.drive_c.empty()) {
    std::string t = (std::filesystem::temp_directory_path() / "zib-c-XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("cannot make a temporary directory for drive C:");
    drive_ = t;
    temporary_ = true;
  } else {
    drive_ = options_.drive_c;
    if (!std::filesystem::is_directory(drive_))
      throw std::runtime_error("drive C: " + drive_.string() + " is not a directory");
  }
  machine_ = std::make_unique<pc::Machine>(options_.machine);
  dos_ = std::make_unique<pc::Dos>(*machine_, pc::DosConfig{drive_, options_.boot_date});
  pc::register_tools(*dos_);
  dos_->register_program(
      {"ZIB", "C:\\ZIB\\ZIB.EXE", core::image::kProgramParagraphs,
       [](pc::Machine& m, pc::Dos&, std::uint16_t psp) { program::zib_program(m.cpu, psp); }});
  dos_->install_images();
  line_ = std::make_unique<phone::Line>(*machine_, options_.line_port, options_.line_seed, options_.line);
  machine_->start([this] { dos_->run_shell(pc::command_prompt({options_.autoexec})); });
}

Pc::~Pc() {
  machine_->stop();  // the CPU thread runs DOS's code: end it while DOS is still there
  dos_.reset();
  if (temporary_ && !options_.keep_drive) {
    std::error_code ec;
    std::filesystem::remove_all(drive_, ec);
  }
}

std::vector<std::string> Pc::screen_lines() const {
  std::vector<std::string> lines;
  for (int row = 0; row < machine_->video.rows(); ++row) {
    std::string text = machine_->video.row_text(row);
    auto end = text.find_last_not_of(std::string(" \0", 2));
    lines.push_back(cp437_to_utf8(end == std::string::npos ? "" : text.substr(0, end + 1)));
  }
  return lines;
}

}  // namespace zib::app
