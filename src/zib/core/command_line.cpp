#include "zib/core/command_line.h"

#include <algorithm>

namespace zib::core {

CommandChoice search_command_tail(const pc::Memory& mem, std::uint16_t psp_segment) {
  auto length = std::min(mem.read8(psp_segment, psp::kTailLength), psp::kTailMax);
  if (length == 0) return {Command::install, 1};

  auto contains = [&](char c) {
    for (std::uint16_t i = 0; i < length; ++i)
      if (mem.read8(psp_segment, static_cast<std::uint16_t>(psp::kTail + i)) == c) return true;
    return false;
  };
  if (contains('s') || contains('S')) return {Command::setup, 0};
  for (int port = 1; port <= 4; ++port)
    if (contains(static_cast<char>('0' + port))) return {Command::install, port};
  return {Command::usage, 0};
}

}  // namespace zib::core
