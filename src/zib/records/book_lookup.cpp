#include "zib/records/book_lookup.h"

#include "zib/records/dos_file.h"
#include "zib/records/formats.h"

namespace zib::records {

LookupResult scan_book(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle) {
  auto work = state.work_buffer();
  auto number = work.subspan<0, 7>();
  auto phone = work.subspan<7, book::kPhone.length>();
  std::uint32_t p = book::kFirstRecordPos;
  for (;;) {
    dos::seek(cpu, handle, dos::Whence::kStart, p);
    std::size_t got = dos::read(cpu, state, handle, phone);
    if (got == phone.size() && phone_holds_number(number, phone)) return {true, p};
    // Nothing lies behind the end of the file, so a read that gets nothing ends the scan as
    // surely as reaching last_record_pos does.
    if (got == 0 || p >= state.last_record_pos) return {false, p};
    p += book::kRecordLength;
  }
}

LookupResult lookup_number(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle) {
  LookupResult r = scan_book(cpu, state, handle);
  if (r.found) state.record_pos = r.pos;
  return r;
}

LookupResult lookup_logged_number(pc::Cpu& cpu, core::ResidentState& state, std::uint32_t number_offset) {
  dos::seek(cpu, state.log_handle, dos::Whence::kStart, number_offset);
  dos::read(cpu, state, state.log_handle, state.work_buffer().first<log_file::kNumberLength>());
  return lookup_number(cpu, state, state.notebook_handle);
}

}  // namespace zib::records
