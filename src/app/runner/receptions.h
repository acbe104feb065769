// The receptions log of a run (the setting `receptions FILE`): one line for every call ZIB logs,
// written as it logs it, so that a wrong number can be read beside the frames it came from.
//
//   <virtual seconds> logged <number as in zib.log> stored <ZIB's stored symbols> sent <symbols>
//
// "stored" is what ZIB's receiver kept of its last attempt, in the order received (its completing
// "C" last; "-" for none); "sent" is every MF symbol the exchange sent since the entry before was taken. The
// log watches ZIB from outside, as a debugger would: it finds the resident part through the serial
// port's interrupt vector and reads its state block and zib.log, every 100 ms of virtual time (a
// call's symbols stay in the block until the next call), and never changes either.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/pc_setup.h"
#include "pc/scheduler.h"

namespace zib::app::runner {

class ReceptionLog {
 public:
  // Throws std::runtime_error when the file cannot be written.
  ReceptionLog(Pc& pc, const std::filesystem::path& path);

 private:
  void look();

  Pc& pc_;
  std::ofstream out_;
  pc::Timer timer_;
  std::optional<std::filesystem::path> zib_log_;  // on the host, once ZIB has made it
  std::uintmax_t entries_ = 0;
  pc::Ticks looked_ = 0;  // when the last entry was taken
};

}  // namespace zib::app::runner
