// The video BIOS, INT 10h, for the text modes: the services DOS and the programs on this machine use.
//
//   AH=00h  set mode AL (bit 7: keep video memory): 0/1 40x25, 2/3 80x25 colour, 7 80x25 mono; the
//           graphics modes are taken (the screen then shows no text). As the PC BIOS does, a machine
//           whose equipment word says monochrome gets mode 7 whatever was asked. The mode set
//           programs the adapter afresh: blink on, cursor shown at 0,0 of page 0.
//   AH=01h  cursor shape CH (start line, bit 5 hides the cursor), CL (end line)
//   AH=02h  cursor position DH row, DL column on page BH;  AH=03h  read it back (DX), with CX the shape
//   AH=05h  active page AL
//   AH=06h/07h  scroll the window CH,CL-DH,DL of the active page up/down by AL lines (0: clear),
//           filling with attribute BH
//   AH=08h  read character (AL) and attribute (AH) at the cursor of page BH
//   AH=09h/0Ah  write AL (with attribute BL for 09h) CX times at the cursor of page BH; the cursor stays
//   AH=0Eh  teletype AL on the active page: BEL beeps, BS steps back, CR and LF move, anything else is
//           written with the cell's attribute kept; the screen scrolls up at the bottom
//   AH=0Fh  AL mode, AH columns, BH active page
//
// The BIOS keeps its video state in the BIOS data area (mode 0040:0049, columns, page size and
// start, the eight cursor positions, cursor shape, active page, CRTC port) and programs the adapter
// to match. Each call costs a little time, like the ROM's instructions. INT 10h is not re-entrant on
// the PC and nothing here makes it so; it runs with interrupts enabled.
#pragma once

#include <cstdint>

#include "pc/cpu.h"
#include "pc/memory.h"
#include "pc/video.h"

namespace zib::pc {

namespace bda {
inline constexpr std::uint16_t kCrtPalette = 0x66;    // byte: CGA colour select register
inline constexpr std::uint16_t kCharHeight = 0x85;    // word: scan lines per character
inline constexpr std::uint16_t kVideoControl = 0x87;  // byte: bit 7 the last mode set kept memory
}  // namespace bda

class VideoBios {
 public:
  // Divisor and length of the BEL beep: 896 Hz for 31/64 s.
  static constexpr std::uint16_t kBeepDivisor = 0x0533;
  static constexpr Ticks kBeepLength = seconds(31.0 / 64);

  VideoBios(Cpu& cpu, Memory& mem, Video& adapter) : cpu_(cpu), mem_(mem), adapter_(adapter) {}
  // Points INT 10h at the service and sets the initial mode the equipment word names (3 or 7).
  void power_on();

 private:
  struct ModeInfo {
    std::uint8_t mode;
    std::uint8_t columns;
    bool text;
    std::uint16_t segment;
    std::uint16_t page_size;
  };
  static const ModeInfo* mode_info(std::uint8_t mode);

  void services(Registers& r);
  void set_mode(std::uint8_t al);
  void set_cursor_shape(std::uint16_t cx);
  void set_cursor(std::uint8_t page, std::uint16_t pos);
  void set_page(std::uint8_t page);
  void scroll(bool up, std::uint8_t lines, std::uint8_t attr, std::uint16_t upper_left,
              std::uint16_t lower_right);
  void teletype(std::uint8_t ch);
  void beep();

  void crtc_out(std::uint8_t index, std::uint8_t value);
  void crtc_cursor_from_page();
  std::uint8_t mode() const { return mem_.read8(bda::kSegment, bda::kVideoMode); }
  int columns() const { return mem_.read16(bda::kSegment, bda::kVideoColumns); }
  int rows() const { return mem_.read8(bda::kSegment, bda::kVideoRows) + 1; }
  std::uint8_t active_page() const { return mem_.read8(bda::kSegment, bda::kActivePage); }
  std::uint16_t cursor(std::uint8_t page) const;
  std::uint16_t segment() const;
  // The memory offset of a cell on a page.
  std::uint16_t cell_offset(std::uint8_t page, int row, int col) const;

  Cpu& cpu_;
  Memory& mem_;
  Video& adapter_;
};

}  // namespace zib::pc
