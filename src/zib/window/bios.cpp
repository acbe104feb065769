#include "zib/window/bios.h"

#include "zib/core/platform.h"

namespace zib::window::bios {

namespace {

pc::Registers keyboard(pc::Cpu& cpu, std::uint8_t ah) {
  pc::Registers r;
  r.set_ah(ah);
  cpu.interrupt(core::vector::kKeyboardBios, r);
  return r;
}

pc::Registers video(pc::Cpu& cpu, std::uint8_t ah, pc::Registers r = {}) {
  r.set_ah(ah);
  cpu.interrupt(core::vector::kVideo, r);
  return r;
}

}  // namespace

std::optional<std::uint16_t> key_waiting(pc::Cpu& cpu) {
  pc::Registers r = keyboard(cpu, core::keyboard_fn::kKeyReady);
  if (r.zero()) return std::nullopt;
  return r.ax;
}

std::uint16_t read_key(pc::Cpu& cpu) {
  return keyboard(cpu, core::keyboard_fn::kReadKey).ax;
}

void take_key(pc::Cpu& cpu) {
  keyboard(cpu, core::keyboard_fn::kReadKey);
}

VideoMode video_mode(pc::Cpu& cpu) {
  pc::Registers r = video(cpu, core::video_fn::kGetMode);
  return {r.al(), r.bh()};
}

void set_mode(pc::Cpu& cpu, std::uint8_t mode) {
  pc::Registers r;
  r.set_al(mode);
  video(cpu, core::video_fn::kSetMode, r);
}

Cursor read_cursor(pc::Cpu& cpu, std::uint8_t page) {
  pc::Registers r;
  r.set_bh(page);
  r = video(cpu, core::video_fn::kReadCursor, r);
  return {r.dx, r.cx};
}

void set_cursor(pc::Cpu& cpu, std::uint8_t page, std::uint16_t position) {
  pc::Registers r;
  r.set_bh(page);
  r.dx = position;
  video(cpu, core::video_fn::kSetCursor, r);
}

void set_cursor_shape(pc::Cpu& cpu, std::uint16_t shape) {
  pc::Registers r;
  r.cx = shape;
  video(cpu, core::video_fn::kSetCursorShape, r);
}

}  // namespace zib::window::bios
