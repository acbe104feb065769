// ZIB's command line: the tail is searched, not parsed, so case and surrounding text do not matter
// and "ZIB 42" installs on COM2 (the digits are looked for in the order 1, 2, 3, 4).
#pragma once

#include <array>
#include <cstdint>

#include "pc/memory.h"

namespace zib::core {

// The serial ports ZIB can watch. Only the modem control register and the vector are kept: the
// modem status register is two above it, the interrupt enable register three below.
struct SerialPort {
  std::uint16_t mcr_port;
  std::uint8_t vector;
};
inline constexpr std::array<SerialPort, 4> kSerialPorts{{
    {0x3FC, 0x0C},  // COM1, IRQ 4
    {0x2FC, 0x0B},  // COM2, IRQ 3
    {0x3EC, 0x0C},  // COM3, IRQ 4
    {0x2EC, 0x0B},  // COM4, IRQ 3
}};
constexpr std::uint16_t msr_port_of(std::uint16_t mcr_port) {
  return static_cast<std::uint16_t>(mcr_port + 2);
}
constexpr std::uint16_t ier_port_of(std::uint16_t mcr_port) {
  return static_cast<std::uint16_t>(mcr_port - 3);
}

namespace psp {
inline constexpr std::uint16_t kEnvironment = 0x2C;  // word: segment of the environment block
inline constexpr std::uint16_t kTailLength = 0x80;   // byte
inline constexpr std::uint16_t kTail = 0x81;         // the tail's text, at most 127 bytes
inline constexpr std::uint8_t kTailMax = 127;
}  // namespace psp

enum class Command { install, setup, usage };

struct CommandChoice {
  Command command;
  int port;  // 1 to 4 when installing
  bool operator==(const CommandChoice&) const = default;
};

// Reads the command tail of the PSP at psp_segment and decides what the program does.
CommandChoice search_command_tail(const pc::Memory& mem, std::uint16_t psp_segment);

}  // namespace zib::core
