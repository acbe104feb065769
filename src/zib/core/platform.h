// The PC as ZIB knows it: the ports and bits of its chips, the interrupt numbers, the DOS
// functions, open modes and error codes, and the places in memory that ZIB reads.
//
// These are ZIB's own copy of the machine's facts, written once here: the program reaches the
// machine only through ports, memory and interrupts, and must not take its numbers from the
// simulator. The suite holds every one of them against the simulator's own value
// (tests/zib/core_platform_test.cpp), so that the two stay independent and agree.
#pragma once

#include <array>
#include <cstdint>

namespace zib::core {

namespace port {
inline constexpr std::uint16_t kPicCommand = 0x20;     // 8259 master: end-of-interrupt
inline constexpr std::uint16_t kPicMask = 0x21;        // 8259 master: interrupt mask register
inline constexpr std::uint16_t kPitChannel2 = 0x42;    // 8253 channel 2 counter
inline constexpr std::uint16_t kPitControl = 0x43;     // 8253 mode control
inline constexpr std::uint16_t kSystemB = 0x61;        // 8255 port B (AT: system control port B)
inline constexpr std::uint16_t kSystemC = 0x62;        // XT: 8255 port C, channel 2's output in bit 5
inline constexpr std::uint16_t kVgaAttribute = 0x3C0;  // VGA attribute controller: index, data, index ...
}  // namespace port

namespace pic {
inline constexpr std::uint8_t kNonSpecificEoi = 0x20;
inline constexpr std::uint8_t kReadIsr = 0x0B;         // OCW3: the next read of port 20h gives the ISR
inline constexpr std::uint8_t kReadIrr = 0x0A;         // OCW3: ... the IRR, as the BIOS leaves it
inline constexpr std::uint8_t kTimerIrq = 0x01;        // IRQ 0's bit in the ISR
inline constexpr std::uint8_t kAllIrqsEnabled = 0x00;  // mask register value
}  // namespace pic

namespace pit {
inline constexpr std::uint8_t kChannel2SquareWave = 0xB6;  // channel 2, LSB then MSB, mode 3, binary
}  // namespace pit

// Bits of port B (61h) and, for kOut2, of the port that reads channel 2's output back.
namespace system_bit {
inline constexpr std::uint8_t kGate2 = 0x01;    // gate of PIT channel 2
inline constexpr std::uint8_t kSpeaker = 0x02;  // channel 2's output through to the speaker
inline constexpr std::uint8_t kRefresh = 0x10;  // AT: toggles with every memory refresh
inline constexpr std::uint8_t kOut2 = 0x20;     // the output of channel 2
}  // namespace system_bit

// The 8250 UART's registers from its base port, and their bits.
namespace uart {
inline constexpr std::uint16_t kIer = 1;  // interrupt enable
inline constexpr std::uint16_t kMcr = 4;  // modem control
inline constexpr std::uint16_t kMsr = 6;  // modem status
inline constexpr std::uint8_t kIerModemStatus = 0x08;
}  // namespace uart

namespace mcr_bit {
inline constexpr std::uint8_t kDtr = 0x01;
inline constexpr std::uint8_t kRts = 0x02;
inline constexpr std::uint8_t kOut2 = 0x08;  // gates the UART's interrupt onto the bus
}  // namespace mcr_bit

namespace msr_bit {
inline constexpr std::uint8_t kDcts = 0x01;  // change bits: set since the last read
inline constexpr std::uint8_t kDdsr = 0x02;
inline constexpr std::uint8_t kTeri = 0x04;
inline constexpr std::uint8_t kDdcd = 0x08;
inline constexpr std::uint8_t kChanges = kDcts | kDdsr | kTeri | kDdcd;
inline constexpr std::uint8_t kCts = 0x10;
inline constexpr std::uint8_t kDcd = 0x80;
}  // namespace msr_bit

// The serial ports ZIB can watch, by their modem control register and the vector of their IRQ.
struct SerialPort {
  std::uint16_t mcr_port;
  std::uint8_t vector;
};

namespace vector {
inline constexpr std::uint8_t kTimer = 0x08;     // IRQ 0
inline constexpr std::uint8_t kKeyboard = 0x09;  // IRQ 1
inline constexpr std::uint8_t kVideo = 0x10;
inline constexpr std::uint8_t kIrq3 = 0x0B;  // COM2, COM4
inline constexpr std::uint8_t kIrq4 = 0x0C;  // COM1, COM3
inline constexpr std::uint8_t kSystemServices = 0x15;
inline constexpr std::uint8_t kKeyboardBios = 0x16;
inline constexpr std::uint8_t kDos = 0x21;
inline constexpr std::uint8_t kDosIdle = 0x28;
inline constexpr std::uint8_t kMultiplex = 0x2F;
}  // namespace vector

inline constexpr std::array<SerialPort, 4> kSerialPorts{{
    {0x3F8 + uart::kMcr, vector::kIrq4},  // COM1
    {0x2F8 + uart::kMcr, vector::kIrq3},  // COM2
    {0x3E8 + uart::kMcr, vector::kIrq4},  // COM3
    {0x2E8 + uart::kMcr, vector::kIrq3},  // COM4
}};
constexpr std::uint16_t msr_port_of(std::uint16_t mcr_port) {
  return static_cast<std::uint16_t>(mcr_port - uart::kMcr + uart::kMsr);
}
constexpr std::uint16_t ier_port_of(std::uint16_t mcr_port) {
  return static_cast<std::uint16_t>(mcr_port - uart::kMcr + uart::kIer);
}

// INT 21h functions, in AH.
namespace dos_fn {
inline constexpr std::uint8_t kPrint = 0x09;
inline constexpr std::uint8_t kSetVector = 0x25;
inline constexpr std::uint8_t kGetDate = 0x2A;
inline constexpr std::uint8_t kGetTime = 0x2C;
inline constexpr std::uint8_t kResident = 0x31;
inline constexpr std::uint8_t kInDosAddress = 0x34;
inline constexpr std::uint8_t kGetVector = 0x35;
inline constexpr std::uint8_t kCreate = 0x3C;
inline constexpr std::uint8_t kOpen = 0x3D;
inline constexpr std::uint8_t kClose = 0x3E;
inline constexpr std::uint8_t kRead = 0x3F;
inline constexpr std::uint8_t kWrite = 0x40;
inline constexpr std::uint8_t kDelete = 0x41;
inline constexpr std::uint8_t kSeek = 0x42;
inline constexpr std::uint8_t kTerminate = 0x4C;
}  // namespace dos_fn

namespace dos_open {  // the access mode in AL of an open
inline constexpr std::uint8_t kRead = 0x00;
inline constexpr std::uint8_t kReadWrite = 0x02;
}  // namespace dos_open

namespace dos_error {  // AX after a failed call
inline constexpr std::uint16_t kFileNotFound = 2;
}  // namespace dos_error

// INT 10h functions, in AH, and what they take.
namespace video_fn {
inline constexpr std::uint8_t kSetMode = 0x00;
inline constexpr std::uint8_t kSetCursorShape = 0x01;
inline constexpr std::uint8_t kSetCursor = 0x02;
inline constexpr std::uint8_t kReadCursor = 0x03;
inline constexpr std::uint8_t kGetMode = 0x0F;
}  // namespace video_fn

namespace video_mode {
inline constexpr std::uint8_t kColourText80 = 0x03;
inline constexpr std::uint8_t kKeepMemory = 0x80;  // with a mode: the mode set leaves video memory alone
}  // namespace video_mode

inline constexpr std::uint16_t kNoCursor = 0x2000;  // cursor shape: start line bit 5

// INT 16h functions, in AH.
namespace keyboard_fn {
inline constexpr std::uint8_t kReadKey = 0x00;   // waits; AX: scan code high, character low
inline constexpr std::uint8_t kKeyReady = 0x01;  // ZF clear when a key waits, AX as for a read
}  // namespace keyboard_fn

// The program segment prefix.
namespace psp {
inline constexpr std::uint16_t kEnvironment = 0x2C;  // word: segment of the environment block
inline constexpr std::uint16_t kTailLength = 0x80;   // byte
inline constexpr std::uint16_t kTail = 0x81;         // the tail's text, then 0Dh
// The tail and its 0Dh fill the 127 bytes from 81h: at most 126 characters.
inline constexpr std::uint8_t kTailMax = 126;
}  // namespace psp

// The BIOS data area.
namespace bios_data {
inline constexpr std::uint16_t kSegment = 0x0040;
inline constexpr std::uint16_t kEquipment = 0x10;      // word
inline constexpr std::uint16_t kKeyboardFlags = 0x17;  // byte: shift states
inline constexpr std::uint16_t kCrtcBase = 0x63;       // word: 3D4h colour, 3B4h mono
inline constexpr std::uint16_t kTickCount = 0x6C;      // dword: timer ticks since midnight
inline constexpr std::uint16_t kEquipmentVideoMask = 0x0030;
inline constexpr std::uint16_t kEquipmentMono80 = 0x0030;  // an 80-column monochrome adapter
inline constexpr std::uint8_t kRightShiftDown = 0x01;      // in the keyboard flags
inline constexpr std::uint8_t kLeftShiftDown = 0x02;
inline constexpr std::uint8_t kCtrlDown = 0x04;
inline constexpr std::uint8_t kAltDown = 0x08;
}  // namespace bios_data

namespace video {
inline constexpr std::uint16_t kColourSegment = 0xB800;
inline constexpr std::uint16_t kMonoSegment = 0xB000;
}  // namespace video

// The attribute bytes a monochrome display adapter shows as its looks. It decodes only black on
// black (nothing), foreground 1 on black (underlined), black on 7 (reverse) and the intensity bit;
// every other byte is plain normal text, whatever colours it names.
namespace mda {
inline constexpr std::uint8_t kInvisible = 0x00;
inline constexpr std::uint8_t kUnderline = 0x01;
inline constexpr std::uint8_t kNormal = 0x07;
inline constexpr std::uint8_t kReverse = 0x70;
inline constexpr std::uint8_t kBright = 0x08;  // added to the foreground of the others
}  // namespace mda

// The VGA beyond the BIOS: the input status register, at the CRTC's base + 6 (so 3DAh or 3BAh),
// and the attribute controller's mode control register.
namespace vga {
inline constexpr std::uint16_t kInputStatusFromCrtc = 6;
inline constexpr std::uint8_t kVerticalRetrace = 0x08;   // input status bit 3
inline constexpr std::uint8_t kAttrModeControl = 0x10;   // attribute index of the mode control register
inline constexpr std::uint8_t kModeLineGraphics = 0x04;  // mode control: 9th dot for C0h-DFh, blink off
inline constexpr std::uint8_t kPaletteToDisplay = 0x20;  // attribute index bit 5: the display is on
}  // namespace vga

}  // namespace zib::core
