#include "zib/records/book_lookup.h"

#include "zib/records/dos.h"
#include "zib/records/formats.h"

namespace zib::records {

LookupResult scan_book(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle) {
  auto work = state.work_buffer();
  auto number = work.subspan<0, 7>();
  auto phone = work.subspan<7, book::kPhone.length>();
  // The end comes from the file itself rather than from last_record_pos, which counts whole
  // records only and may be stale: a last record cut short after its PHONE field is still searched,
  // and nothing behind the end of the file is.
  std::uint32_t last = book::last_phone_position(dos::seek(cpu, handle, dos::Whence::kEnd, 0).value_or(0));
  std::uint32_t p = book::kFirstRecordPos;
  for (;;) {
    dos::seek(cpu, handle, dos::Whence::kStart, p);
    std::size_t got = dos::read(cpu, state, handle, phone).value_or(0);
    if (got == phone.size() && phone_holds_number(number, phone)) return {true, p};
    if (got < phone.size() || p >= last) return {false, p};
    p += book::kRecordLength;
  }
}

LookupResult lookup_number(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle) {
  LookupResult r = scan_book(cpu, state, handle);
  if (r.found) state.record_pos = r.pos;
  return r;
}

std::optional<LookupResult> lookup_logged_number(pc::Cpu& cpu, core::ResidentState& state,
                                                 std::uint32_t number_offset) {
  auto number = state.work_buffer().first<log_file::kNumberLength>();
  if (dos::seek(cpu, state.log_handle, dos::Whence::kStart, number_offset) != number_offset ||
      dos::read(cpu, state, state.log_handle, number) != number.size())
    return std::nullopt;
  return lookup_number(cpu, state, state.notebook_handle);
}

}  // namespace zib::records
