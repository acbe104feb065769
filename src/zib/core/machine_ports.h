// The ports and command bytes of the PC's chips as ZIB's code uses them.
#pragma once

#include <cstdint>

namespace zib::core::port {

// 8259 master PIC
inline constexpr std::uint16_t kPicCommand = 0x20;
inline constexpr std::uint16_t kPicMask = 0x21;
inline constexpr std::uint8_t kNonSpecificEoi = 0x20;
inline constexpr std::uint8_t kAllIrqsEnabled = 0x00;

// 8253/8254 PIT channel 2 and the system control port
inline constexpr std::uint16_t kPitChannel2 = 0x42;
inline constexpr std::uint16_t kPitControl = 0x43;
inline constexpr std::uint16_t kSystemPortB = 0x61;  // AT: bit 4 refresh toggle, bit 5 OUT2
inline constexpr std::uint16_t kSystemPortC = 0x62;  // XT: bit 5 OUT2
inline constexpr std::uint8_t kRefreshBit = 0x10;

// 8250 UART: ZIB wants the modem-status interrupt only, through OUT2
inline constexpr std::uint8_t kMcrOut2 = 0x08;
inline constexpr std::uint8_t kIerModemStatus = 0x08;

}  // namespace zib::core::port
