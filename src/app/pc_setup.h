// The simulated PC as the front ends start it: the machine, DOS on drive C:, the programs the drive
// holds and the prompt as the foreground program.
//
// Drive C: is a host directory: the one given, or a fresh temporary directory that is removed when
// the PC is (unless it is to be kept). DOS puts the images of its programs on the drive where they
// are missing (C:\DOS\BUSY.COM, C:\DOS\DOSWAIT.COM, C:\ZIB\ZIB.EXE); ZIB's code is its installer.
// The telephone line is plugged into the chosen COM port.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/prompt.h"
#include "pc/machine.h"
#include "phone/line.h"

namespace zib::app {

struct PcOptions {
  pc::MachineConfig machine{};
  pc::DosDate boot_date{};
  std::filesystem::path drive_c;  // empty: a fresh temporary directory
  bool keep_drive = false;        // keep the temporary directory after the run
  int line_port = 1;              // the COM port the line adapter goes on
  std::uint64_t line_seed = 1;    // the line's noise, voices and tone phases
  phone::LineSettings line;       // the adapter and the subscriber's loop
  std::vector<std::string> autoexec;
};

class Pc {
 public:
  // Builds the machine and boots DOS to the prompt; nothing runs until the first run_until().
  explicit Pc(PcOptions options);
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  pc::Machine& machine() { return *machine_; }
  pc::Dos& dos() { return *dos_; }
  phone::Line& line() { return *line_; }
  const PcOptions& options() const { return options_; }
  const std::filesystem::path& drive_path() const { return drive_; }
  bool temporary_drive() const { return temporary_; }

  // The 80x25 text screen as UTF-8 lines, trailing blanks cut.
  std::vector<std::string> screen_lines() const;

 private:
  PcOptions options_;
  std::filesystem::path drive_;
  bool temporary_ = false;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::Dos> dos_;
  std::unique_ptr<phone::Line> line_;  // after the machine: unplugged before the machine goes
};

}  // namespace zib::app
