#include "pc/video.h"

namespace zib::pc {

std::uint8_t Video::input_status() const {
  Ticks in_frame = cpu_.now() % kFrameTicks;
  auto line = static_cast<int>(in_frame / kLineTicks);
  Ticks in_line = in_frame % kLineTicks;
  std::uint8_t v = 0;
  if (line >= kVisibleLines || in_line >= kVisibleLineTicks) v |= kInputStatusNoDisplay;
  if (line >= kRetraceFirstLine && line < kRetraceFirstLine + kRetraceLines) v |= kInputStatusRetrace;
  return v;
}

std::uint8_t Video::peek(std::uint16_t port) const {
  if (port == status_port()) return input_status();
  if (port == crtc_base()) return crtc_index_;
  if (port == crtc_base() + 1) return crtc_index_ < crtc::kCount ? crtc_[crtc_index_] : 0xFF;
  switch (port) {
    case kAttributePort:
      return static_cast<std::uint8_t>(attribute_index_ | (palette_source_ ? attr_reg::kPaletteSource : 0));
    case kAttributeReadPort:
      return attribute_index_ < attr_reg::kCount ? attributes_[attribute_index_] : 0xFF;
    case kMiscReadPort:
      return misc_;
    default:
      return 0xFF;  // the other addressing's ports are not decoded
  }
}

std::uint8_t Video::read(std::uint16_t port) {
  std::uint8_t v = peek(port);
  if (port == status_port()) at_data_ = false;
  return v;
}

void Video::write(std::uint16_t port, std::uint8_t v) {
  if (port == crtc_base()) {
    crtc_index_ = v & 0x1F;
    return;
  }
  if (port == crtc_base() + 1) {
    if (crtc_index_ < crtc::kCount) crtc_[crtc_index_] = v;
    return;
  }
  switch (port) {
    case kAttributePort:
      if (!at_data_) {
        attribute_index_ = v & 0x1F;
        palette_source_ = v & attr_reg::kPaletteSource;
      } else if (attribute_index_ < attr_reg::kCount &&
                 !(palette_source_ && attribute_index_ < attr_reg::kPaletteCount)) {
        // The palette is dual-ported: while the display reads it the host cannot load it.
        attributes_[attribute_index_] = v;
      }
      at_data_ = !at_data_;
      return;
    case kMiscWritePort:
      misc_ = v;
      return;
    default:
      return;
  }
}

Cell Video::cell(int row, int col) const {
  std::uint32_t word = start_address() + static_cast<std::uint32_t>(row * columns() + col);
  // The text planes are 32 KiB: addresses wrap inside them.
  std::uint32_t base = std::uint32_t{text_segment()} << 4;
  std::uint32_t off = (word * 2) & 0x7FFF;
  return {mem_.read8(base + off), mem_.read8(base + off + 1)};
}

std::string Video::row_text(int row) const {
  std::string s;
  for (int c = 0; c < columns(); ++c) s.push_back(static_cast<char>(cell(row, c).ch));
  return s;
}

int Video::cursor_row() const {
  int rel = cursor_address() - start_address();
  return rel < 0 ? -1 : rel / columns();
}

int Video::cursor_col() const {
  int rel = cursor_address() - start_address();
  return rel < 0 ? -1 : rel % columns();
}

// The cursor shows when bit 5 of its start register is clear, the start line is not below the end
// line, and its address lies on the screen.
bool Video::cursor_visible() const {
  std::uint8_t start = crtc_[crtc::kCursorStart];
  std::uint8_t end = crtc_[crtc::kCursorEnd];
  if (start & crtc::kCursorOff) return false;
  if ((start & 0x1F) > (end & 0x1F)) return false;
  int r = cursor_row();
  return text_mode() && r >= 0 && r < rows();
}

}  // namespace zib::pc
