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

void save_video_state(pc::Cpu& cpu, core::ResidentState& state) {
  bios::VideoMode mode = bios::video_mode(cpu);
  state.saved_video_mode = mode.mode;
  state.saved_video_page = mode.page;
  bios::Cursor cursor = bios::read_cursor(cpu, state.saved_video_page);
  state.saved_cursor_pos = cursor.position;
  state.saved_cursor_shape = cursor.shape;
}

void restore_video_state(pc::Cpu& cpu, const core::ResidentState& state) {
  bios::set_mode(cpu, static_cast<std::uint8_t>(state.saved_video_mode | video_mode::kKeepMemory));
  bios::set_cursor_shape(cpu, state.saved_cursor_shape);
  bios::set_cursor(cpu, state.saved_video_page, state.saved_cursor_pos);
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

void keyboard_hook(pc::Cpu& cpu, core::ResidentState& state, pc::Registers& r) {
  // The BIOS takes the key first: into its buffer, or into the shift flags.
  cpu.chain(state.prev_keyboard, r);
  if (state.digit_filter_active == 1 && dial_pane::filter_dial_key(cpu, state)) return;
  if (state.window_state != core::WindowState::closed || !ctrl_and_alt_down(cpu)) return;
  // Only the key at the head of the buffer counts, and only its scan code: an unread "k" typed
  // earlier is the hotkey once Ctrl and Alt are down, a K behind other keys is not.
  auto key = bios::key_waiting(cpu);
  if (!key || *key >> 8 != kHotkeyScan) return;
  state.window_state = core::WindowState::requested;
  ++state.window_by_hotkey;
  bios::take_key(cpu);  // the program underneath never gets the hotkey
}

bool window_may_open(pc::Cpu& cpu, const core::ResidentState& state, std::uint8_t own_irqs) {
  return state.window_state == core::WindowState::requested && state.record_task_running == 0 &&
         !core::other_interrupt_in_service(cpu, own_irqs);
}

std::uint16_t transfer_screen(pc::Cpu& cpu, core::ResidentState& state, ScreenFile file,
                              std::uint16_t bytes) {
  const pc::FarPtr path{state.psp_segment, core::kScreenPath};
  auto handle =
      file == ScreenFile::create ? dos::create(cpu, path) : dos::open(cpu, path, core::dos_open::kReadWrite);
  if (!handle) return 0;
  // Straight between the file and video memory, in one call.
  const pc::FarPtr page{state.video_segment, 0};
  auto moved = state.screen_file_op == core::ScreenFileOp::write ? dos::write_from(cpu, *handle, page, bytes)
                                                                 : dos::read_into(cpu, *handle, page, bytes);
  dos::close(cpu, *handle);
  return moved.value_or(0);
}

void run_window(pc::Cpu& cpu, core::ResidentState& state) {
  save_video_state(cpu, state);
  bios::set_mode(cpu, video_mode::kColourText80 | video_mode::kKeepMemory);
  core::blink_off(cpu);
  bios::set_cursor_shape(cpu, core::kNoCursor);

  state.screen_file_op = core::ScreenFileOp::write;
  state.screen_saved_bytes = transfer_screen(cpu, state, ScreenFile::create, screen::kPageBytes);
  records::config::load(cpu, state);

  draw_window(cpu, state);
  run_key_loop(cpu, state);
  close_window(cpu, state);
}

void close_window(pc::Cpu& cpu, core::ResidentState& state) {
  state.window_by_hotkey = 0;
  close_shared(cpu, state.log_handle);
  close_shared(cpu, state.notebook_handle);

  // Only what this opening saved comes back: a tempor.tmp left from an earlier opening that this
  // one could not replace holds another screen.
  if (state.screen_saved_bytes != 0) {
    state.screen_file_op = core::ScreenFileOp::read;
    transfer_screen(cpu, state, ScreenFile::open, state.screen_saved_bytes);
    state.screen_saved_bytes = 0;
  }
  dos::remove(cpu, {state.psp_segment, core::kScreenPath});

  records::config::store(cpu, state);
  restore_video_state(cpu, state);
  book_pane::take_caller_record(state);
  state.window_state = core::WindowState::closed;
}

}  // namespace zib::window
