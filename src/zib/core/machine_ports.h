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

// VGA: the attribute controller and the input status register, which sits at the CRTC's base + 6
// (the BIOS keeps the base at 0040:0063)
inline constexpr std::uint16_t kAttributeController = 0x3C0;
inline constexpr std::uint16_t kInputStatusFromCrtc = 6;
inline constexpr std::uint8_t kVerticalRetrace = 0x08;   // input status bit 3
inline constexpr std::uint8_t kAttrModeControl = 0x10;   // attribute index of the mode control register
inline constexpr std::uint8_t kModeLineGraphics = 0x04;  // mode control: 9th dot for C0h-DFh, blink off
inline constexpr std::uint8_t kPaletteToDisplay = 0x20;  // attribute index bit 5: the display is on

}  // namespace zib::core::port
