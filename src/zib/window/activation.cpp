#include "zib/window/activation.h"

#include <array>
#include <span>

#include "zib/core/blink_off.h"
#include "zib/core/program_paths.h"
#include "zib/core/send_eoi.h"
#include "zib/records/config_file.h"
#include "zib/records/dos.h"
#include "zib/window/bios.h"
#include "zib/window/book_pane.h"
#include "zib/window/dial_pane.h"
#include "zib/window/layout.h"

namespace zib::window {

namespace {

namespace dos = records::dos;
namespace video_mode = core::video_mode;

void save_video_state(pc::Cpu& cpu, core::ResidentState& s) {
  bios::VideoMode mode = bios::video_mode(cpu);
  s.saved_video_mode = mode.mode;
  s.saved_video_page = mode.page;
  bios::Cursor cursor = bios::read_cursor(cpu, s.saved_video_page);
  s.saved_cursor_pos = cursor.position;
  s.saved_cursor_shape = cursor.shape;
}

void restore_video_state(pc::Cpu& cpu, const core::ResidentState& s) {
  bios::set_mode(cpu, static_cast<std::uint8_t>(s.saved_video_mode | video_mode::kKeepMemory));
  bios::set_cursor_shape(cpu, s.saved_cursor_shape);
  bios::set_cursor(cpu, s.saved_video_page, s.saved_cursor_pos);
}

// A handle the call-record task shares with the window is given up before it is closed: a tick
// between the two then finds 0 and opens the file itself, instead of using a closed handle.
void close_shared(pc::Cpu& cpu, std::uint16_t& handle) {
  std::uint16_t h = handle;
  handle = 0;
  if (h != 0) dos::close(cpu, h);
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
  auto key = bios::key_waiting(cpu);
  if (!key || *key >> 8 != kHotkeyScan) return;
  s.window_state = core::WindowState::requested;
  ++s.window_by_hotkey;
  bios::take_key(cpu);  // the program underneath never gets the hotkey
}

bool window_may_open(pc::Cpu& cpu, const core::ResidentState& s, std::uint8_t own_irqs) {
  return s.window_state == core::WindowState::requested && s.record_task_running == 0 &&
         !core::other_interrupt_in_service(cpu, own_irqs);
}

std::uint16_t transfer_screen(pc::Cpu& cpu, core::ResidentState& s, ScreenFile file, std::uint16_t bytes) {
  const pc::FarPtr path{s.psp_segment, core::kScreenPath};
  auto handle =
      file == ScreenFile::create ? dos::create(cpu, path) : dos::open(cpu, path, core::dos_open::kReadWrite);
  if (!handle) return 0;
  // Straight between the file and video memory, in one call.
  const pc::FarPtr page{s.video_segment, 0};
  auto moved = s.screen_file_op == core::ScreenFileOp::write ? dos::write_from(cpu, *handle, page, bytes)
                                                             : dos::read_into(cpu, *handle, page, bytes);
  dos::close(cpu, *handle);
  return moved.value_or(0);
}

void run_window(pc::Cpu& cpu, core::ResidentState& s) {
  save_video_state(cpu, s);
  bios::set_mode(cpu, video_mode::kColourText80 | video_mode::kKeepMemory);
  core::blink_off(cpu);
  bios::set_cursor_shape(cpu, core::kNoCursor);

  s.screen_file_op = core::ScreenFileOp::write;
  s.screen_saved_bytes = transfer_screen(cpu, s, ScreenFile::create, screen::kPageBytes);
  records::config::load(cpu, s);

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
    transfer_screen(cpu, s, ScreenFile::open, s.screen_saved_bytes);
    s.screen_saved_bytes = 0;
  }
  dos::remove(cpu, {s.psp_segment, core::kScreenPath});

  records::config::store(cpu, s);
  restore_video_state(cpu, s);
  book_pane::take_caller_record(s);
  s.window_state = core::WindowState::closed;
}

}  // namespace zib::window
