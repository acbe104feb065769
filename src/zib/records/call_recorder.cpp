#include "zib/records/call_recorder.h"

#include <algorithm>
#include <optional>
#include <span>

#include "zib/records/book_lookup.h"
#include "zib/core/program_paths.h"
#include "zib/records/dos_file.h"
#include "zib/records/formats.h"

namespace zib::records {

namespace {

using Entry = std::span<const std::uint8_t, log_file::kEntrySize>;

void put(std::span<std::uint8_t> at, std::array<std::uint8_t, 2> digits) {
  at[0] = digits[0];
  at[1] = digits[1];
}

// One entry at the end of the log, in one write. A partial write is cut off at the old end.
bool write_entry(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle, Entry entry) {
  auto end = dos::seek(cpu, handle, dos::Whence::kEnd, 0);
  if (!end) return false;
  if (dos::write(cpu, state, handle, entry) == entry.size()) return true;
  dos::seek(cpu, handle, dos::Whence::kStart, *end);
  dos::write(cpu, state, handle, {});
  return false;
}

// Writes the kept entries, oldest first, until one fails; gives whether all are written.
bool write_unwritten(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle) {
  std::size_t done = 0;
  while (done < state.unwritten_count && write_entry(cpu, state, handle, state.unwritten_entries[done])) ++done;
  std::copy(state.unwritten_entries.begin() + done, state.unwritten_entries.begin() + state.unwritten_count,
            state.unwritten_entries.begin());
  state.unwritten_count = static_cast<std::uint8_t>(state.unwritten_count - done);
  return state.unwritten_count == 0;
}

void keep(core::ResidentState& state, Entry entry) {
  // With the keep full the newest entry is the one lost: the earlier calls stay in their order.
  if (state.unwritten_count == state.unwritten_entries.size()) return;
  std::copy(entry.begin(), entry.end(), state.unwritten_entries[state.unwritten_count].begin());
  ++state.unwritten_count;
}

}  // namespace

void exchange_buffers(core::ResidentState& state) {
  auto work = state.work_buffer();
  auto number = state.number_buffer();
  std::swap_ranges(work.begin(), work.end(), number.begin());
}

void stamp_log_entry(pc::Cpu& cpu, core::ResidentState& state) {
  auto e = state.log_entry();
  pc::Registers r;
  r.set_ah(dos::fn::kGetDate);
  cpu.interrupt(0x21, r);
  put(e.subspan(8), two_digits(static_cast<std::uint8_t>(r.cx % 100)));
  std::uint8_t month = r.dh();
  if (month >= 1 && month <= 12) std::copy_n(state.month_names.begin() + 3 * (month - 1), 3, e.begin() + 4);
  put(e.subspan(1), two_digits(r.dl()));

  r = {};
  r.set_ah(dos::fn::kGetTime);
  cpu.interrupt(0x21, r);
  put(e.subspan(11), two_digits(r.ch()));
  put(e.subspan(14), two_digits(r.cl()));
  put(e.subspan(17), two_digits(r.dh()));
}

bool append_log_entry(pc::Cpu& cpu, core::ResidentState& state) {
  Entry entry = state.log_entry();
  bool shared = state.log_handle != 0;
  std::optional<std::uint16_t> handle;
  std::optional<std::uint32_t> window_pos;
  if (shared) {
    handle = state.log_handle;
    window_pos = dos::seek(cpu, *handle, dos::Whence::kCurrent, 0);
  } else {
    handle = open_log(cpu, state);
    if (!handle) handle = dos::create(cpu, {state.psp_segment, core::kLogPath});
  }
  bool written = false;
  if (handle) {
    written = write_unwritten(cpu, state, *handle) && write_entry(cpu, state, *handle, entry);
    if (!shared) {
      dos::close(cpu, *handle);
    } else if (window_pos) {
      dos::seek(cpu, *handle, dos::Whence::kStart, *window_pos);
    }
  }
  if (!written) keep(state, entry);
  return written;
}

void record_call(pc::Cpu& cpu, core::ResidentState& state) {
  exchange_buffers(state);
  stamp_log_entry(cpu, state);
  auto entry = state.log_entry();
  auto after_number = entry.subspan(log_file::kNumberOffset + log_file::kNumberLength);

  if (state.work_buffer()[0] == 'U') {  // "Unknown ": reception failed, nothing to look up
    std::fill(after_number.begin(), after_number.end(), ' ');
  } else {
    bool shared = state.notebook_handle != 0;
    std::optional<std::uint16_t> handle;
    std::optional<std::uint32_t> window_pos;
    if (shared) {
      handle = state.notebook_handle;
      window_pos = dos::seek(cpu, *handle, dos::Whence::kCurrent, 0);
    } else if ((handle = open_book(cpu, state))) {
      auto size = dos::seek(cpu, *handle, dos::Whence::kEnd, 0);
      state.last_record_pos = book::last_record_position(size.value_or(0));
    }
    // Without a book the entry keeps the spaces that follow the number in number_buffer.
    if (handle) {
      LookupResult r = scan_book(cpu, state, *handle);
      std::fill(after_number.begin(), after_number.end(), ' ');
      if (r.found) {
        (state.window_state == 2 ? state.caller_record_pos : state.record_pos) = r.pos;
        dos::seek(cpu, *handle, dos::Whence::kStart, r.pos + book::kName.offset);
        dos::read(cpu, state, *handle, entry.subspan<log_file::kNameOffset, log_file::kNameLength>());
      }
      if (!shared) {
        dos::close(cpu, *handle);
      } else if (window_pos) {
        dos::seek(cpu, *handle, dos::Whence::kStart, *window_pos);
      }
    }
  }

  append_log_entry(cpu, state);
  exchange_buffers(state);

  if ((state.settings.option_flags & core::option::kShowWindow) && state.window_state == 0) state.window_state = 1;
}

}  // namespace zib::records
