// BookLookup: finds the phone-book record that holds a 7-character telephone number.
//
// There is no index. The PHONE field of every record is read in file order, one seek and one
// 15-byte read per record, and matched against the number in one left-to-right pass that never
// looks at a byte twice. The number is taken from work_buffer bytes 0 to 6; bytes 7 to 21 are the
// scratch area for the field being examined. Runs in the call-record task (timer or DOS-idle
// interrupt, interrupts enabled) and in the window's key handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::records {

// The matching pass. A run of number characters matched so far is broken by the first byte that
// does not continue it, and that byte is not tried as the start of a new run: for 1234567 the
// fields "11234567" and "121234567" do not match, "(095)1234567" does.
constexpr bool phone_holds_number(std::span<const std::uint8_t, 7> number,
                                  std::span<const std::uint8_t, 15> phone) {
  std::size_t matched = 0;
  for (std::uint8_t c : phone) {
    if (c == number[matched]) {
      if (++matched == number.size()) return true;
    } else {
      matched = 0;
    }
  }
  return false;
}

struct LookupResult {
  bool found;
  // Found: the matching record's position. Not found: the last record position examined.
  std::uint32_t pos;
};

// Scans the book for the number without touching record_pos. Found leaves the file position at the
// start of the record's LAST field. The scan ends at the last record whose PHONE field lies wholly
// in the file (book::last_phone_position): last_record_pos in a well-formed book, one record more
// when the last record was cut short after PHONE; a stale last_record_pos plays no part.
LookupResult scan_book(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle);

// The lookup as the window and the call-record task use it: on success record_pos is set to the
// caller's record.
LookupResult lookup_number(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle);

// Reads the 7-character number of a logged call (at a file offset of log_handle) into work_buffer
// and looks it up in notebook_handle. Nothing, with no lookup, when the number could not be read
// whole (a failed read, the end of the log): what work_buffer holds then is no logged number.
std::optional<LookupResult> lookup_logged_number(pc::Cpu& cpu, core::ResidentState& state,
                                                 std::uint32_t number_offset);

}  // namespace zib::records
