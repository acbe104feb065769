#include "zib/window/activation.h"

#include <array>
#include <optional>
#include <span>

#include "zib/core/blink_off.h"
#include "zib/core/program_paths.h"
#include "zib/core/send_eoi.h"
#include "zib/records/dos_file.h"
#include "zib/window/book_pane.h"
#include "zib/window/dial_pane.h"
#include "zib/window/layout.h"

namespace zib::window {

namespace {

using core::dos_fn::kCreate, core::dos_fn::kOpen, core::dos_fn::kDelete;
namespace video_fn = core::video_fn;
namespace video_mode = core::video_mode;

pc::Registers video_bios(pc::Cpu& cpu, std::uint8_t ah, pc::Registers r = {}) {
  r.set_ah(ah);
  cpu.interrupt(core::vector::kVideo, r);
  return r;
}

pc::Registers dos_call(pc::Cpu& cpu, std::uint8_t ah, std::uint8_t al, pc::Registers r) {
  r.set_ah(ah);
  r.set_al(al);
  cpu.interrupt(core::vector::kDos, r);
  return r;
}

pc::FarPtr path(const core::ResidentState& s, std::uint16_t slot) {
  return {s.psp_segment, slot};
}

void save_video_state(pc::Cpu& cpu, core::ResidentState& s) {
  pc::Registers mode = video_bios(cpu, video_fn::kGetMode);
  s.saved_video_mode = mode.al();
  s.saved_video_page = mode.bh();
  pc::Registers page;
  page.set_bh(s.saved_video_page);
  pc::Registers cursor = video_bios(cpu, video_fn::kReadCursor, page);
  s.saved_cursor_pos = cursor.dx;
  s.saved_cursor_shape = cursor.cx;
}

void restore_video_state(pc::Cpu& cpu, const core::ResidentState& s) {
  pc::Registers r;
  r.set_al(static_cast<std::uint8_t>(s.saved_video_mode | video_mode::kKeepMemory));
  video_bios(cpu, video_fn::kSetMode, r);
  r = {};
  r.cx = s.saved_cursor_shape;
  video_bios(cpu, video_fn::kSetCursorShape, r);
  r = {};
  r.set_bh(s.saved_video_page);
  r.dx = s.saved_cursor_pos;
  video_bios(cpu, video_fn::kSetCursor, r);
}

std::array<std::uint8_t, core::Settings::kSize> settings_bytes(const core::Settings& settings) {
  std::array<std::uint8_t, core::Settings::kSize> b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = settings.byte(i);
  return b;
}

// A short file replaces only the bytes it holds; a missing one leaves the settings as they are.
void reload_settings(pc::Cpu& cpu, core::ResidentState& s) {
  auto handle = records::dos::open(cpu, path(s, core::kConfigPath), core::dos_open::kReadWrite);
  if (!handle) return;
  std::array<std::uint8_t, core::Settings::kSize> b{};
  records::dos::seek(cpu, *handle, records::dos::Whence::kStart, 0);
  std::size_t got = records::dos::read(cpu, s, *handle, b).value_or(0);
  for (std::size_t i = 0; i < got; ++i) s.settings.byte(i) = b[i];
  records::dos::close(cpu, *handle);
}

// The 8 bytes are written over the old ones in place; the file is created only when it does not
// exist. Cutting it to nothing first would lose every stored setting to a write that then fails.
void store_settings(pc::Cpu& cpu, core::ResidentState& s) {
  pc::Registers r;
  r.ds = s.psp_segment;
  r.dx = core::kConfigPath;
  pc::Registers opened = dos_call(cpu, kOpen, core::dos_open::kReadWrite, r);
  std::optional<std::uint16_t> handle;
  if (!opened.carry())
    handle = opened.ax;
  else if (opened.ax == core::dos_error::kFileNotFound)
    handle = records::dos::create(cpu, path(s, core::kConfigPath));
  if (!handle) return;
  auto bytes = settings_bytes(s.settings);
  records::dos::seek(cpu, *handle, records::dos::Whence::kStart, 0);
  // A longer file is cut behind the 8 bytes (a write of nothing sets the length).
  if (records::dos::write(cpu, s, *handle, bytes) == bytes.size()) records::dos::write(cpu, s, *handle, {});
  records::dos::close(cpu, *handle);
}

// A handle the call-record task shares with the window is given up before it is closed: a tick
// between the two then finds 0 and opens the file itself, instead of using a closed handle.
void close_shared(pc::Cpu& cpu, std::uint16_t& handle) {
  std::uint16_t h = handle;
  handle = 0;
  if (h != 0) records::dos::close(cpu, h);
}

bool ctrl_and_alt_down(pc::Cpu& cpu) {
  constexpr std::uint8_t kBoth = core::bios_data::kCtrlDown | core::bios_data::kAltDown;
  return (cpu.memory().read8(core::bios_data::kSegment, core::bios_data::kKeyboardFlags) & kBoth) == kBoth;
}

}  // namespace

void keyboard_hook(pc::Cpu& cpu, core::ResidentState& s, pc::Registers& r) {
  // The BIOS takes the key first: into its buffer, or into the shift flags.
  cpu.chain(s.prev_keyboard, r);
  if (s.digit_filter_active == 1 && dial_pane::filter_dial_key(cpu, s)) return;
  if (s.window_state != core::WindowState::closed || !ctrl_and_alt_down(cpu)) return;
  // Only the key at the head of the buffer counts, and only its scan code: an unread "k" typed
  // earlier is the hotkey once Ctrl and Alt are down, a K behind other keys is not.
  pc::Registers k;
  k.set_ah(core::keyboard_fn::kKeyReady);
  cpu.interrupt(core::vector::kKeyboardBios, k);
  if (k.zero() || k.ah() != kHotkeyScan) return;
  s.window_state = core::WindowState::requested;
  ++s.window_by_hotkey;
  k = {};
  k.set_ah(core::keyboard_fn::kReadKey);
  cpu.interrupt(core::vector::kKeyboardBios, k);  // the program underneath never gets the hotkey
}

bool window_may_open(pc::Cpu& cpu, const core::ResidentState& s, std::uint8_t own_irqs) {
  return s.window_state == core::WindowState::requested && s.record_task_running == 0 &&
         !core::other_interrupt_in_service(cpu, own_irqs);
}

std::uint16_t transfer_screen(pc::Cpu& cpu, core::ResidentState& s, std::uint8_t open_function,
                              std::uint16_t bytes) {
  pc::Registers r;
  r.ds = s.psp_segment;
  r.dx = core::kScreenPath;
  std::uint8_t mode = open_function == kOpen ? core::dos_open::kReadWrite : 0;
  pc::Registers opened = dos_call(cpu, open_function, mode, r);
  if (opened.carry()) return 0;
  std::uint16_t handle = opened.ax;
  // Straight between the file and video memory, in one call.
  r = {};
  r.bx = handle;
  r.cx = bytes;
  r.ds = s.video_segment;
  r.dx = 0;
  pc::Registers moved = dos_call(cpu, static_cast<std::uint8_t>(s.screen_file_op), 0, r);
  records::dos::close(cpu, handle);
  return moved.carry() ? 0 : moved.ax;
}

void run_window(pc::Cpu& cpu, core::ResidentState& s) {
  save_video_state(cpu, s);
  pc::Registers mode;
  mode.set_al(video_mode::kColourText80 | video_mode::kKeepMemory);
  video_bios(cpu, video_fn::kSetMode, mode);
  core::blink_off(cpu);
  pc::Registers shape;
  shape.cx = core::kNoCursor;
  video_bios(cpu, video_fn::kSetCursorShape, shape);

  s.screen_file_op = core::ScreenFileOp::write;
  s.screen_saved_bytes = transfer_screen(cpu, s, kCreate, screen::kPageBytes);
  reload_settings(cpu, s);

  draw_window(cpu, s);
  run_key_loop(cpu, s);
  close_window(cpu, s);
}

void close_window(pc::Cpu& cpu, core::ResidentState& s) {
  s.window_by_hotkey = 0;
  close_shared(cpu, s.log_handle);
  close_shared(cpu, s.notebook_handle);

  // Only what this opening saved comes back: a tempor.tmp left from an earlier opening that this
  // one could not replace holds another screen.
  if (s.screen_saved_bytes != 0) {
    s.screen_file_op = core::ScreenFileOp::read;
    transfer_screen(cpu, s, kOpen, s.screen_saved_bytes);
    s.screen_saved_bytes = 0;
  }
  pc::Registers del;
  del.ds = s.psp_segment;
  del.dx = core::kScreenPath;
  dos_call(cpu, kDelete, 0, del);

  store_settings(cpu, s);
  restore_video_state(cpu, s);
  book_pane::take_caller_record(s);
  s.window_state = core::WindowState::closed;
}

}  // namespace zib::window
