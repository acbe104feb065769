// The VGA adapter, as far as text screens need it: its registers and what it puts on the screen.
//
//   3C0h  W  attribute controller: index (bits 0-4, bit 5 palette address source = display on) and
//            data on alternate writes; R the index. While bit 5 is set the display reads the palette
//            (registers 00h-0Fh) and writes to it are ignored; while it is clear the screen is dark.
//   3C1h  R  attribute controller data at the current index
//   3C2h  W  miscellaneous output: bit 0 I/O address select (1: CRTC at 3D4h, status at 3DAh)
//   3CCh  R  miscellaneous output
//   3D4h/3D5h (3B4h/3B5h in monochrome addressing)  CRTC index and data: 01h columns - 1, 0Ah/0Bh
//            cursor start (bit 5 cursor off) and end, 0Ch/0Dh start address, 0Eh/0Fh cursor location
//   3DAh (3BAh)  R  input status 1: bit 0 no display (blanking), bit 3 vertical retrace; the read
//            also sets the attribute controller's flip-flop back to index. Only the port of the
//            current addressing is decoded: the other one reads FFh (retrace seemingly on) and
//            leaves the flip-flop where it is.
//
// Retrace follows the clock: the 400-line text timing of 449 lines of 31.78 us each, 70.1 frames a
// second, with the vertical retrace in lines 412-413. The adapter owns no memory of its own here:
// text lives in the PC's memory at B800h (B000h with monochrome addressing), two bytes a cell,
// character then attribute; the screen the view reports starts at the CRTC start address.
//
// The view below is what front ends draw from; it reads registers and memory and changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/memory.h"
#include "pc/ports.h"

namespace zib::pc {

namespace attr_reg {
inline constexpr std::uint8_t kModeControl = 0x10;
inline constexpr std::uint8_t kGraphics = 0x01;  // mode control bit 0: graphics, no text
inline constexpr std::uint8_t kMonoEmulation = 0x02;
inline constexpr std::uint8_t kLineGraphics = 0x04;
inline constexpr std::uint8_t kBlink = 0x08;          // mode control bit 3: attribute bit 7 blinks
inline constexpr std::uint8_t kPaletteSource = 0x20;  // index bit 5: the display shows the palette
inline constexpr std::uint8_t kPaletteCount = 0x10;   // registers 00h-0Fh: the palette
inline constexpr std::uint8_t kCount = 0x15;
}  // namespace attr_reg

namespace crtc {
inline constexpr std::uint8_t kHorizontalDisplayEnd = 0x01;
inline constexpr std::uint8_t kCursorStart = 0x0A;
inline constexpr std::uint8_t kCursorEnd = 0x0B;
inline constexpr std::uint8_t kStartHigh = 0x0C;
inline constexpr std::uint8_t kStartLow = 0x0D;
inline constexpr std::uint8_t kCursorHigh = 0x0E;
inline constexpr std::uint8_t kCursorLow = 0x0F;
inline constexpr std::uint8_t kCursorOff = 0x20;  // cursor start bit 5
inline constexpr std::uint8_t kCount = 0x19;
}  // namespace crtc

inline constexpr std::uint8_t kInputStatusNoDisplay = 0x01;
inline constexpr std::uint8_t kInputStatusRetrace = 0x08;
inline constexpr std::uint8_t kMiscColourIo = 0x01;

inline constexpr std::uint16_t kColourTextSegment = 0xB800;
inline constexpr std::uint16_t kMonoTextSegment = 0xB000;

struct Cell {
  std::uint8_t ch = 0;
  std::uint8_t attr = 0;
  bool operator==(const Cell&) const = default;
};

class Video final : public PortDevice {
 public:
  static constexpr std::uint16_t kAttributePort = 0x3C0;
  static constexpr std::uint16_t kAttributeReadPort = 0x3C1;
  static constexpr std::uint16_t kMiscWritePort = 0x3C2;
  static constexpr std::uint16_t kMiscReadPort = 0x3CC;
  static constexpr std::uint16_t kColourCrtcPort = 0x3D4;
  static constexpr std::uint16_t kColourStatusPort = 0x3DA;
  static constexpr std::uint16_t kMonoCrtcPort = 0x3B4;
  static constexpr std::uint16_t kMonoStatusPort = 0x3BA;
  static constexpr int kRows = 25;

  static constexpr Ticks kLineTicks = 455;  // 31.78 us
  static constexpr int kLinesPerFrame = 449;
  static constexpr int kVisibleLines = 400;
  static constexpr int kRetraceFirstLine = 412;
  static constexpr int kRetraceLines = 2;
  static constexpr Ticks kVisibleLineTicks = 364;  // 720 of the line's 900 dots
  static constexpr Ticks kFrameTicks = kLineTicks * kLinesPerFrame;

  Video(const Cpu& cpu, const Memory& mem) : cpu_(cpu), mem_(mem) {}

  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t peek(std::uint16_t port) const override;

  // --- The view for front ends
  bool text_mode() const { return !(attributes_[attr_reg::kModeControl] & attr_reg::kGraphics); }
  int columns() const { return crtc_[crtc::kHorizontalDisplayEnd] + 1; }
  int rows() const { return kRows; }
  Cell cell(int row, int col) const;
  std::string row_text(int row) const;  // the characters of a row, as bytes
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const;
  // Attribute bit 7: blinking foreground when on, bright background when off.
  bool blink_enabled() const { return attributes_[attr_reg::kModeControl] & attr_reg::kBlink; }
  // Off between an attribute index write without bit 5 and the next one with it: the screen is dark.
  bool display_enabled() const { return palette_source_; }
  std::uint16_t text_segment() const { return colour_io() ? kColourTextSegment : kMonoTextSegment; }

  // --- Registers, for the video BIOS and tests
  std::uint8_t attribute(std::uint8_t index) const { return attributes_[index % attr_reg::kCount]; }
  std::uint8_t crtc_register(std::uint8_t index) const { return crtc_[index % crtc::kCount]; }
  bool colour_io() const { return misc_ & kMiscColourIo; }
  bool attribute_flip_flop_at_data() const { return at_data_; }

 private:
  std::uint8_t input_status() const;
  std::uint16_t start_address() const {
    return static_cast<std::uint16_t>(crtc_[crtc::kStartHigh] << 8 | crtc_[crtc::kStartLow]);
  }
  std::uint16_t cursor_address() const {
    return static_cast<std::uint16_t>(crtc_[crtc::kCursorHigh] << 8 | crtc_[crtc::kCursorLow]);
  }
  std::uint16_t crtc_base() const { return colour_io() ? kColourCrtcPort : kMonoCrtcPort; }
  std::uint16_t status_port() const { return colour_io() ? kColourStatusPort : kMonoStatusPort; }

  const Cpu& cpu_;
  const Memory& mem_;
  std::array<std::uint8_t, attr_reg::kCount> attributes_{};
  std::array<std::uint8_t, crtc::kCount> crtc_{};
  std::uint8_t attribute_index_ = 0;
  bool at_data_ = false;
  bool palette_source_ = true;
  std::uint8_t misc_ = kMiscColourIo;
  std::uint8_t crtc_index_ = 0;
};

}  // namespace zib::pc
