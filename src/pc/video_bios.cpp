/*
 * Installs the INT 10h handler and carries out its calls by updating the BIOS data area, writing
 * cells to video memory and programming the adapter through its ports. The class holds no video
 * state itself: mode, columns, page and cursor are read back from the data area on each use, so a
 * program that changes those bytes changes what later calls do. power_on() has to come first,
 * because its mode set fills in the fields the other services depend on, including the CRTC port.
 */
#include "pc/video_bios.h"

#include <algorithm>
#include <array>

#include "pc/bios.h"
#include "pc/pit.h"
#include "pc/system_port.h"

namespace zib::pc {

namespace {
constexpr std::uint16_t kGraphicsSegment = 0xA000;
constexpr std::uint8_t kMonoMode = 7;
constexpr std::uint8_t kMaxPages = 8;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kNormalAttr = 0x07;
// The attribute controller's palette as the VGA BIOS loads it for the 16-colour text modes.
constexpr std::array<std::uint8_t, 16> kTextPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                       0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
}  // namespace

// Looks the mode up in a static table, so the pointer stays valid; a mode not listed gives null,
// which callers must check.
const VideoBios::ModeInfo* VideoBios::mode_info(std::uint8_t mode) {
  static constexpr ModeInfo kModes[] = {
      {0x00, 40, true, kColourTextSegment, 0x0800},  {0x01, 40, true, kColourTextSegment, 0x0800},
      {0x02, 80, true, kColourTextSegment, 0x1000},  {0x03, 80, true, kColourTextSegment, 0x1000},
      {0x04, 40, false, kColourTextSegment, 0x4000}, {0x05, 40, false, kColourTextSegment, 0x4000},
      {0x06, 80, false, kColourTextSegment, 0x4000}, {0x07, 80, true, kMonoTextSegment, 0x1000},
      {0x0D, 40, false, kGraphicsSegment, 0x2000},   {0x0E, 80, false, kGraphicsSegment, 0x4000},
      {0x10, 80, false, kGraphicsSegment, 0x8000},   {0x12, 80, false, kGraphicsSegment, 0xA000},
      {0x13, 40, false, kGraphicsSegment, 0xFA00},
  };
  for (const auto& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

void VideoBios::power_on() {
  cpu_.set_vector(0x10, cpu_.define_code(rom::kVideo, [this](Registers& r) { services(r); }));
  // The equipment word must already be in the data area here, since it picks the first mode.
  bool mono = (mem_.read16(bda::kSegment, bda::kEquipment) & kEquipmentVideoMask) == kEquipmentVideoMono80;
  set_mode(mono ? kMonoMode : 0x03);
}

std::uint16_t VideoBios::segment() const {
  const ModeInfo* m = mode_info(mode());
  // The mode byte lives in ordinary memory and may hold a value the table lacks, hence the
  // fallback segment.
  return m ? m->segment : kColourTextSegment;
}

std::uint16_t VideoBios::cursor(std::uint8_t page) const {
  // Page numbers wrap at eight, so page 9 reads the slot of page 1 and the read stays inside the
  // cursor table.
  return mem_.read16(bda::kSegment, static_cast<std::uint16_t>(bda::kCursorPos + 2 * (page % kMaxPages)));
}

// Gives a byte offset within the video segment, cut to 16 bits. With 80 columns and 1000h-byte
// pages, page 1, row 2, column 3 is 1000h + (160 + 3) * 2 = 1146h.
std::uint16_t VideoBios::cell_offset(std::uint8_t page, int row, int col) const {
  auto page_size = mem_.read16(bda::kSegment, bda::kVideoPageSize);
  return static_cast<std::uint16_t>(page * page_size + (row * columns() + col) * 2);
}

void VideoBios::crtc_out(std::uint8_t index, std::uint8_t value) {
  std::uint16_t port = mem_.read16(bda::kSegment, bda::kCrtcPort);
  adapter_.write(port, index);
  adapter_.write(static_cast<std::uint16_t>(port + 1), value);
}

// Turns the active page's row and column into the CRTC's cursor address, which counts cells, so
// the page start in bytes is halved. Page 1, row 2, column 3 in 80 columns gives 800h + 163 =
// 8A3h, sent as 08h and A3h.
void VideoBios::crtc_cursor_from_page() {
  std::uint8_t page = active_page();
  std::uint16_t pos = cursor(page);
  auto word = static_cast<std::uint16_t>(mem_.read16(bda::kSegment, bda::kVideoPageStart) / 2 +
                                         Registers::hi(pos) * columns() + Registers::lo(pos));
  crtc_out(crtc::kCursorHigh, static_cast<std::uint8_t>(word >> 8));
  crtc_out(crtc::kCursorLow, static_cast<std::uint8_t>(word));
}

void VideoBios::set_mode(std::uint8_t al) {
  // AL = 83h means mode 3 with the screen contents kept.
  bool keep = al & 0x80;
  auto requested = static_cast<std::uint8_t>(al & 0x7F);
  // The monochrome adapter has one mode; the BIOS gives it whatever was asked for.
  bool mono_card =
      (mem_.read16(bda::kSegment, bda::kEquipment) & kEquipmentVideoMask) == kEquipmentVideoMono80;
  if (mono_card) requested = kMonoMode;
  const ModeInfo* m = mode_info(requested);
  if (!m) return;  // a mode this adapter does not have: nothing changes
  bool mono = m->mode == kMonoMode;

  std::uint16_t crtc_port = mono ? Video::kMonoCrtcPort : Video::kColourCrtcPort;
  mem_.write8(bda::kSegment, bda::kVideoMode, m->mode);
  mem_.write16(bda::kSegment, bda::kVideoColumns, m->columns);
  mem_.write16(bda::kSegment, bda::kVideoPageSize, m->page_size);
  mem_.write16(bda::kSegment, bda::kVideoPageStart, 0);
  for (int p = 0; p < kMaxPages; ++p)
    mem_.write16(bda::kSegment, static_cast<std::uint16_t>(bda::kCursorPos + 2 * p), 0);
  mem_.write8(bda::kSegment, bda::kActivePage, 0);
  // Must be stored before the first crtc_out() below, which takes its port from here.
  mem_.write16(bda::kSegment, bda::kCrtcPort, crtc_port);
  mem_.write8(bda::kSegment, bda::kCrtModeControl, m->text ? 0x29 : 0x2E);  // bit 5: blink enabled
  mem_.write8(bda::kSegment, bda::kCrtPalette, 0x30);
  mem_.write8(bda::kSegment, bda::kVideoRows, Video::kRows - 1);
  mem_.write16(bda::kSegment, bda::kCharHeight, 16);
  std::uint8_t control = mem_.read8(bda::kSegment, bda::kVideoControl);
  mem_.write8(bda::kSegment, bda::kVideoControl, keep ? (control | 0x80) : (control & 0x7F));

  // The adapter: addressing, attribute controller (palette, mode control with blink on), CRTC.
  adapter_.write(Video::kMiscWritePort, mono ? 0x66 : 0x67);
  // This has to follow the miscellaneous output write, because the adapter decodes only the status
  // port of the addressing now selected.
  adapter_.read(mono ? Video::kMonoStatusPort : Video::kColourStatusPort);  // flip-flop to index
  for (std::uint8_t i = 0; i < 16; ++i) {
    // An index without bit 5 hands the palette to the host; with the bit set the adapter would
    // ignore the data write that follows.
    adapter_.write(Video::kAttributePort, i);
    adapter_.write(Video::kAttributePort, mono ? (i ? 0x08 : 0x00) : kTextPalette[i]);
  }
  std::uint8_t mode_control = !m->text ? attr_reg::kGraphics
                              : mono   ? attr_reg::kMonoEmulation | attr_reg::kLineGraphics | attr_reg::kBlink
                                       : attr_reg::kLineGraphics | attr_reg::kBlink;
  adapter_.write(Video::kAttributePort, attr_reg::kModeControl);
  adapter_.write(Video::kAttributePort, mode_control);
  // Gives the palette back to the display and so lights the screen again. No data byte follows, so
  // the flip-flop is left at data until the next status read.
  adapter_.write(Video::kAttributePort, attr_reg::kPaletteSource);
  crtc_out(crtc::kHorizontalDisplayEnd, static_cast<std::uint8_t>(m->columns - 1));
  crtc_out(crtc::kStartHigh, 0);
  crtc_out(crtc::kStartLow, 0);
  set_cursor_shape(mono ? 0x0B0C : 0x0607);
  // Needs the new columns, page start and cleared cursor positions from above.
  crtc_cursor_from_page();

  if (!keep) {
    std::uint32_t base = std::uint32_t{m->segment} << 4;
    // Clears the whole 32 KiB text area, or 64 KiB at A000h, rather than just the first page, so
    // no other page shows old contents.
    std::uint32_t size = m->segment == kGraphicsSegment ? 0x10000 : 0x8000;
    for (std::uint32_t off = 0; off < size; off += 2) {
      mem_.write8(base + off, m->text ? kBlank : 0);
      mem_.write8(base + off + 1, m->text ? kNormalAttr : 0);
    }
  }
}

void VideoBios::set_cursor_shape(std::uint16_t cx) {
  mem_.write16(bda::kSegment, bda::kCursorShape, cx);
  crtc_out(crtc::kCursorStart, Registers::hi(cx));
  crtc_out(crtc::kCursorEnd, Registers::lo(cx));
}

void VideoBios::set_cursor(std::uint8_t page, std::uint16_t pos) {
  if (page >= kMaxPages) return;
  mem_.write16(bda::kSegment, static_cast<std::uint16_t>(bda::kCursorPos + 2 * page), pos);
  // For a page not on display only the stored position changes; set_page() programs the CRTC from
  // it when that page is shown.
  if (page == active_page()) crtc_cursor_from_page();
}

void VideoBios::set_page(std::uint8_t page) {
  if (page >= kMaxPages) return;
  // The data area holds the start in bytes and the CRTC takes cells: page 2 of 1000h bytes starts
  // at 2000h, which is sent as 1000h.
  auto start = static_cast<std::uint16_t>(page * mem_.read16(bda::kSegment, bda::kVideoPageSize));
  mem_.write8(bda::kSegment, bda::kActivePage, page);
  mem_.write16(bda::kSegment, bda::kVideoPageStart, start);
  crtc_out(crtc::kStartHigh, static_cast<std::uint8_t>((start / 2) >> 8));
  crtc_out(crtc::kStartLow, static_cast<std::uint8_t>(start / 2));
  // Runs last because it reads the active page and page start just stored.
  crtc_cursor_from_page();
}

void VideoBios::scroll(bool up, std::uint8_t lines, std::uint8_t attr, std::uint16_t upper_left,
                       std::uint16_t lower_right) {
  int top = Registers::hi(upper_left), left = Registers::lo(upper_left);
  // The lower right corner is clipped to the screen, so a caller may pass FFh for the edges; a
  // window left empty is ignored.
  int bottom = std::min<int>(Registers::hi(lower_right), rows() - 1);
  int right = std::min<int>(Registers::lo(lower_right), columns() - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // Zero or too many lines blanks the whole window, as neither copy loop then has a row to move.
  int n = (lines == 0 || lines >= height) ? height : lines;
  std::uint16_t seg = segment();
  std::uint8_t page = active_page();
  auto copy_row = [&](int to, int from) {
    for (int c = left; c <= right; ++c)
      mem_.write16(seg, cell_offset(page, to, c), mem_.read16(seg, cell_offset(page, from, c)));
  };
  auto blank_row = [&](int row) {
    for (int c = left; c <= right; ++c)
      mem_.write16(seg, cell_offset(page, row, c), static_cast<std::uint16_t>(attr << 8 | kBlank));
  };
  if (up) {
    // Copies from the top down so that each source row is read before it is overwritten. For rows
    // 5-9 and n = 2, rows 5-7 take 7-9, then 8 and 9 are blanked.
    for (int r = top; r + n <= bottom; ++r) copy_row(r, r + n);
    for (int r = bottom - n + 1; r <= bottom; ++r) blank_row(r);
  } else {
    // The opposite order for the same reason: row 9 takes 7, 8 takes 6, 7 takes 5, then 5 and 6
    // are blanked.
    for (int r = bottom; r - n >= top; --r) copy_row(r, r - n);
    for (int r = top; r < top + n; ++r) blank_row(r);
  }
}

void VideoBios::teletype(std::uint8_t ch) {
  std::uint8_t page = active_page();
  std::uint16_t pos = cursor(page);
  int row = Registers::hi(pos), col = Registers::lo(pos);
  std::uint16_t seg = segment();
  bool text = mode_info(mode()) && mode_info(mode())->text;
  switch (ch) {
    case 0x07:
      beep();
      // Returns at once, leaving the cursor alone.
      return;
    case 0x08:
      // Backspace stops at column 0 and erases nothing.
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      // Only the character byte is written, which keeps the cell's attribute. In graphics modes
      // nothing is drawn, yet the cursor still advances.
      if (text) mem_.write8(seg, cell_offset(page, row, col), ch);
      if (++col >= columns()) {
        col = 0;
        ++row;
      }
  }
  if (row >= rows()) {
    // The new line takes the attribute of the cell the cursor stood on.
    row = rows() - 1;
    // Read before the scroll, which would move this cell up a row.
    std::uint8_t attr =
        text ? mem_.read8(seg, static_cast<std::uint16_t>(cell_offset(page, row, col) + 1)) : 0;
    // On an 80x25 screen the lower right corner is 184Fh, row 24 and column 79.
    if (text) scroll(true, 1, attr, 0, static_cast<std::uint16_t>((rows() - 1) << 8 | (columns() - 1)));
  }
  set_cursor(page, static_cast<std::uint16_t>(row << 8 | col));
}

// The BIOS sounds the speaker through PIT channel 2 itself and busy-waits the beep out.
void VideoBios::beep() {
  cpu_.out(Pit::kControlPort, 0xB6);
  // The divisor goes out low byte first: 33h, then 05h.
  cpu_.out(Pit::kChannel2Port, static_cast<std::uint8_t>(kBeepDivisor));
  cpu_.out(Pit::kChannel2Port, static_cast<std::uint8_t>(kBeepDivisor >> 8));
  // Port B is saved and put back afterwards, so the gate and speaker bits return to what they were
  // before the beep.
  std::uint8_t saved = cpu_.in(SystemPort::kPortB);
  cpu_.out(SystemPort::kPortB, saved | SystemPort::kGate2 | SystemPort::kSpeakerData);
  cpu_.spend(kBeepLength);
  cpu_.out(SystemPort::kPortB, saved);
}

void VideoBios::services(Registers& r) {
  // INT clears the interrupt flag on entry, so it is set again here.
  cpu_.sti();
  cpu_.spend(cpu_.machine_class() == MachineClass::XT ? microseconds(50) : microseconds(10));
  std::uint16_t seg = segment();
  bool text = mode_info(mode()) && mode_info(mode())->text;
  switch (r.ah()) {
    case 0x00:
      set_mode(r.al());
      return;
    case 0x01:
      set_cursor_shape(r.cx);
      return;
    case 0x02:
      set_cursor(r.bh(), r.dx);
      return;
    case 0x03:
      r.dx = cursor(r.bh());
      r.cx = mem_.read16(bda::kSegment, bda::kCursorShape);
      return;
    case 0x05:
      set_page(r.al());
      return;
    case 0x06:
    case 0x07:
      if (text) scroll(r.ah() == 0x06, r.al(), r.bh(), r.cx, r.dx);
      return;
    case 0x08: {
      std::uint16_t pos = cursor(r.bh());
      // The word read from the cell has the character in its low byte and the attribute in its
      // high byte, just as AL and AH want them.
      r.ax = text ? mem_.read16(seg, cell_offset(r.bh() % kMaxPages, Registers::hi(pos), Registers::lo(pos)))
                  : 0;
      return;
    }
    case 0x09:
    case 0x0A: {
      if (!text) return;
      std::uint16_t pos = cursor(r.bh());
      std::uint16_t off = cell_offset(r.bh() % kMaxPages, Registers::hi(pos), Registers::lo(pos));
      // The offset simply runs on, so a long count continues on the next row, and CX = 0 writes
      // nothing. CX and the stored cursor are left unchanged.
      for (std::uint16_t i = 0; i < r.cx; ++i, off = static_cast<std::uint16_t>(off + 2)) {
        mem_.write8(seg, off, r.al());
        if (r.ah() == 0x09) mem_.write8(seg, static_cast<std::uint16_t>(off + 1), r.bl());
      }
      return;
    }
    case 0x0E:
      teletype(r.al());
      return;
    case 0x0F:
      r.set_al(mode());
      r.set_ah(static_cast<std::uint8_t>(columns()));
      r.set_bh(active_page());
      return;
    // An unlisted function costs its time but changes no register.
    default:
      return;
  }
}

}  // namespace zib::pc
