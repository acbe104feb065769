// ZIB's command line: the tail is searched, not parsed, so case and surrounding text do not matter
// and "ZIB 42" installs on COM2 (the digits are looked for in the order 1, 2, 3, 4).
#pragma once

#include <cstdint>

#include "pc/memory.h"
#include "zib/core/platform.h"

namespace zib::core {

enum class Command { install, setup, usage };

struct CommandChoice {
  Command command;
  int port;  // 1 to 4 when installing
  bool operator==(const CommandChoice&) const = default;
};

// Reads the command tail of the PSP at psp_segment and decides what the program does.
CommandChoice search_command_tail(const pc::Memory& mem, std::uint16_t psp_segment);

}  // namespace zib::core
