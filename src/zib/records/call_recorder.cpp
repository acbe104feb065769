#include "zib/records/call_recorder.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>

#include "zib/core/number_queue.h"
#include "zib/core/program_paths.h"
#include "zib/core/send_eoi.h"
#include "zib/records/book_lookup.h"
#include "zib/records/dos.h"
#include "zib/records/formats.h"

namespace zib::records {

namespace {

using Entry = std::span<const std::uint8_t, log_file::kEntrySize>;

void put(std::span<std::uint8_t> at, std::array<std::uint8_t, 2> digits) {
  at[0] = digits[0];
  at[1] = digits[1];
}

// One entry at the end of the log, in one write. A log whose length is no multiple of 68 ends in
// a torn entry (a power cut, an outside tool): it is completed first, in the same write, so that
// this entry and every later one start on an entry boundary. Its missing number bytes become "?",
// which marks it as a number that was not read, and the rest spaces. A partial write is cut off at
// the old end.
bool write_entry(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle, Entry entry) {
  auto end = dos::seek(cpu, handle, dos::Whence::kEnd, 0);
  if (!end) return false;
  std::array<std::uint8_t, 2 * log_file::kEntrySize> bytes;
  std::size_t torn = *end % log_file::kEntrySize;
  std::size_t n = 0;
  for (std::size_t at = torn; torn != 0 && at < log_file::kEntrySize; ++at)
    bytes[n++] = at >= log_file::kNumberOffset && at < log_file::kNumberOffset + log_file::kNumberLength
                     ? log_file::kUnreadDigit
                     : ' ';
  n = static_cast<std::size_t>(std::copy(entry.begin(), entry.end(), bytes.begin() + n) - bytes.begin());
  auto out = std::span(bytes).first(n);
  if (dos::write(cpu, state, handle, out) == out.size()) {
    state.log_appended = 1;
    return true;
  }
  dos::seek(cpu, handle, dos::Whence::kStart, *end);
  dos::write(cpu, state, handle, {});
  return false;
}

// Writes the kept entries, oldest first, until one fails; gives whether all are written.
bool write_unwritten(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle) {
  std::size_t done = 0;
  while (done < state.unwritten_count && write_entry(cpu, state, handle, state.unwritten_entries[done]))
    ++done;
  if (done > 0)  // std::copy may shift the kept entries to the front, but not onto themselves
    std::copy(state.unwritten_entries.begin() + done, state.unwritten_entries.begin() + state.unwritten_count,
              state.unwritten_entries.begin());
  state.unwritten_count = static_cast<std::uint8_t>(state.unwritten_count - done);
  return state.unwritten_count == 0;
}

void keep(core::ResidentState& state, Entry entry) {
  // With the keep full the newest entry is the one lost: the earlier calls stay in their order,
  // and the lost one is counted (the count stops at its largest rather than wrap to none).
  if (state.unwritten_count == state.unwritten_entries.size()) {
    if (state.unkept_count != 0xFFFF) ++state.unkept_count;
    return;
  }
  std::copy(entry.begin(), entry.end(), state.unwritten_entries[state.unwritten_count].begin());
  ++state.unwritten_count;
}

// The count entry for the calls lost while the keep was full, if any, after the kept entries.
bool write_unkept_count(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle) {
  if (state.unkept_count == 0) return true;
  std::array<std::uint8_t, log_file::kEntrySize> e;
  e.fill(' ');
  // The stamp's dashes and colons are log_entry's, which a stamp leaves in place.
  std::copy_n(state.log_entry().begin(), log_file::kStampSize, e.begin());
  stamp_entry(cpu, state, e);
  std::ranges::copy(log_file::kUnkeptNumber, e.begin() + log_file::kNumberOffset);
  auto name = e.begin() + log_file::kNameOffset;
  name = std::ranges::copy(log_file::kUnkeptBefore, name).out;
  char digits[5];
  auto end = std::to_chars(digits, digits + sizeof digits, state.unkept_count).ptr;
  name = std::copy(digits, end, name);
  name = std::ranges::copy(state.unkept_count == 1 ? log_file::kUnkeptOne : log_file::kUnkeptMany, name).out;
  std::ranges::copy(log_file::kUnkeptAfter, name);
  if (!write_entry(cpu, state, handle, e)) return false;
  state.unkept_count = 0;
  return true;
}

// A file as the task uses it: the window's handle while it holds the file open, with its position
// put back afterwards so that a window operation the task came between goes on where it was; or a
// handle of the task's own, closed again.
struct TaskFile {
  std::optional<std::uint16_t> handle;
  bool shared = false;
  std::optional<std::uint32_t> window_pos;
};

TaskFile borrow(pc::Cpu& cpu, std::uint16_t window_handle) {
  return {window_handle, true, dos::seek(cpu, window_handle, dos::Whence::kCurrent, 0)};
}

void give_back(pc::Cpu& cpu, const TaskFile& f) {
  if (!f.handle) return;
  if (!f.shared) {
    dos::close(cpu, *f.handle);
  } else if (f.window_pos) {
    dos::seek(cpu, *f.handle, dos::Whence::kStart, *f.window_pos);
  }
}

// Writes the kept entries and then, if given, the new one; an entry that cannot be written is kept.
bool write_log(pc::Cpu& cpu, core::ResidentState& state, const Entry* entry) {
  TaskFile log;
  if (state.log_handle != 0) {
    log = borrow(cpu, state.log_handle);
  } else {
    // Only a log that is not there is created: create cuts a file to nothing, and an open can fail
    // for a log that is there (no free handle, a disk error), which would lose every call in it.
    std::uint16_t error = 0;
    log.handle = open_log(cpu, state, &error);
    if (!log.handle && error == core::dos_error::kFileNotFound)
      log.handle = dos::create(cpu, {state.psp_segment, core::kLogPath});
  }
  bool written = log.handle && write_unwritten(cpu, state, *log.handle) &&
                 write_unkept_count(cpu, state, *log.handle) &&
                 (entry == nullptr || write_entry(cpu, state, *log.handle, *entry));
  give_back(cpu, log);
  if (!written && entry != nullptr) keep(state, *entry);
  return written;
}

std::uint16_t bios_ticks(pc::Cpu& cpu) {
  return cpu.memory().read16(core::bios_data::kSegment, core::bios_data::kTickCount);
}

// One received number, in number_buffer, into the log.
void record_number(pc::Cpu& cpu, core::ResidentState& state) {
  exchange_buffers(state);
  stamp_log_entry(cpu, state);
  auto entry = state.log_entry();
  auto after_number = entry.subspan(log_file::kNumberOffset + log_file::kNumberLength);

  if (state.work_buffer()[0] == 'U') {  // "Unknown ": reception failed, nothing to look up
    std::fill(after_number.begin(), after_number.end(), ' ');
  } else {
    TaskFile book;
    if (state.notebook_handle != 0) {
      book = borrow(cpu, state.notebook_handle);
    } else if ((book.handle = open_book(cpu, state))) {
      auto size = dos::seek(cpu, *book.handle, dos::Whence::kEnd, 0);
      state.last_record_pos = book::last_record_position(size.value_or(0));
    }
    // Without a book the entry keeps the spaces that follow the number in number_buffer.
    if (book.handle) {
      LookupResult r = scan_book(cpu, state, *book.handle);
      std::fill(after_number.begin(), after_number.end(), ' ');
      if (r.found) {
        (state.window_state == core::WindowState::open ? state.caller_record_pos : state.record_pos) = r.pos;
        dos::seek(cpu, *book.handle, dos::Whence::kStart, r.pos + book::kName.offset);
        dos::read(cpu, state, *book.handle, entry.subspan<log_file::kNameOffset, log_file::kNameLength>());
      }
      give_back(cpu, book);
    }
  }

  append_log_entry(cpu, state);
  exchange_buffers(state);

  if ((state.settings.option_flags & core::option::kShowWindow) &&
      state.window_state == core::WindowState::closed)
    state.window_state = core::WindowState::requested;
}

}  // namespace

void exchange_buffers(core::ResidentState& state) {
  auto work = state.work_buffer();
  auto number = state.number_buffer();
  std::swap_ranges(work.begin(), work.end(), number.begin());
}

void stamp_log_entry(pc::Cpu& cpu, core::ResidentState& state) {
  stamp_entry(cpu, state, state.log_entry());
}

void stamp_entry(pc::Cpu& cpu, const core::ResidentState& state, std::span<std::uint8_t> e) {
  dos::Date date = dos::date(cpu);
  put(e.subspan(8), two_digits(static_cast<std::uint8_t>(date.year % 100)));
  if (date.month >= 1 && date.month <= 12)
    std::copy_n(state.month_names.begin() + 3 * (date.month - 1), 3, e.begin() + 4);
  put(e.subspan(1), two_digits(date.day));

  dos::Time time = dos::time(cpu);
  put(e.subspan(11), two_digits(time.hour));
  put(e.subspan(14), two_digits(time.minute));
  put(e.subspan(17), two_digits(time.second));
}

bool append_log_entry(pc::Cpu& cpu, core::ResidentState& state) {
  Entry entry = state.log_entry();
  return write_log(cpu, state, &entry);
}

bool record_task_may_start(pc::Cpu& cpu, const core::ResidentState& state, std::uint8_t own_irqs) {
  return state.number_pending != 0 && state.record_task_running == 0 &&
         !core::other_interrupt_in_service(cpu, own_irqs);
}

bool start_record_task(pc::Cpu& cpu, core::ResidentState& state, std::uint8_t own_irqs,
                       void (*enable)(pc::Cpu&), void (*task)(pc::Cpu&, core::ResidentState&)) {
  if (!record_task_may_start(cpu, state, own_irqs)) return false;
  state.number_pending = 0;
  state.record_task_running = 1;
  enable(cpu);
  task(cpu, state);
  state.record_task_running = 0;
  return true;
}

void record_call(pc::Cpu& cpu, core::ResidentState& state) {
  bool took = false;
  while (core::pop_number(state, state.number_buffer())) {
    record_number(cpu, state);
    took = true;
  }
  // Numbers that found the queue full came after every number it held: their count goes into the
  // log behind those, at once.
  std::uint16_t refused = core::take_refused_count(state);
  state.unkept_count = static_cast<std::uint16_t>(std::min(0xFFFF, state.unkept_count + refused));
  if (state.unwritten_count == 0 && state.unkept_count == 0) return;
  // Entries are still kept: try again about once a second, not at every tick, while DOS keeps
  // refusing them; the request stays raised until they are all written.
  std::uint16_t now = bios_ticks(cpu);
  bool due = static_cast<std::uint16_t>(now - state.unwritten_retry_tick) >= kRetryTicks;
  if (refused != 0 || (!took && due)) write_log(cpu, state, nullptr);
  if (took || refused != 0 || due) state.unwritten_retry_tick = now;
  if (state.unwritten_count != 0 || state.unkept_count != 0) state.number_pending = 1;
}

}  // namespace zib::records
