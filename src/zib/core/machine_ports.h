// The ports and command bytes of the PC's chips as ZIB's code uses them.
#pragma once

#include <cstdint>

namespace zib::core::port {

// 8259 master PIC
inline constexpr std::uint16_t kPicMask = 0x21;
inline constexpr std::uint8_t kAllIrqsEnabled = 0x00;

// Where PIT channel 2's output can be read back
inline constexpr std::uint16_t kSystemPortB = 0x61;  // AT: bit 4 refresh toggle, bit 5 OUT2
inline constexpr std::uint16_t kSystemPortC = 0x62;  // XT: bit 5 OUT2
inline constexpr std::uint8_t kRefreshBit = 0x10;

// 8250 UART interrupt enable register: ZIB wants the modem-status interrupt only
inline constexpr std::uint8_t kIerModemStatus = 0x08;

}  // namespace zib::core::port
