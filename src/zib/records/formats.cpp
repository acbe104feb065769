#include "zib/records/formats.h"

#include <algorithm>

#include "zib/core/program_paths.h"
#include "zib/records/dos.h"

namespace zib::records {

std::optional<std::uint16_t> open_book(pc::Cpu& cpu, const core::ResidentState& state) {
  return dos::open(cpu, {state.psp_segment, core::kNotebookPath}, core::dos_open::kReadWrite);
}

std::optional<std::uint16_t> open_log(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t* error) {
  return dos::open(cpu, {state.psp_segment, core::kLogPath}, core::dos_open::kReadWrite, error);
}

bool append_book_record(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle,
                        std::span<const std::uint8_t, 7> chars) {
  auto size = dos::seek(cpu, handle, dos::Whence::kEnd, 0);
  if (!size || *size < book::kHeaderLength) return false;

  // The new record goes right behind the last whole one. In a book of 322 + 235 x n bytes that is
  // the file size; a book cut short or with bytes behind its last record is brought back to that
  // form, and nothing before the first record is ever written.
  std::uint32_t whole_records = (*size - book::kHeaderLength) / book::kRecordLength;
  std::uint32_t pos = book::record_position(whole_records);

  // The old trailing byte becomes the new record's deletion flag. A book last written by another
  // dBASE program ends in the end-of-file mark 1Ah, which readers take for the end of the table, so
  // the flag is written as 20h rather than left as found. The last space becomes the trailing byte.
  std::array<std::uint8_t, 1 + book::kRecordLength> record;
  record.fill(' ');
  record[0] = book::kValidFlag;
  for (std::size_t i = 0; i < chars.size(); ++i) record[1 + i] = chars[i];
  // A record that could not be written whole is neither counted nor shown: the count never names
  // a record the file does not hold, and what a write left of it (a disk that filled up on the
  // way) is cut off again, so that the book keeps its old length.
  if (dos::write_at(cpu, state, handle, pos - 1, record) != record.size()) {
    if (dos::seek(cpu, handle, dos::Whence::kStart, *size) == *size) dos::write(cpu, state, handle, {});
    return false;
  }

  state.last_record_pos = pos;
  state.record_pos = pos;

  // The count is the records the file now holds, so that a count left wrong (a count write that
  // failed, a book cut short) is made right again by the next append.
  std::uint32_t n = whole_records + 1;
  std::array<std::uint8_t, 4> count{};
  for (std::size_t i = 0; i < 4; ++i) count[i] = static_cast<std::uint8_t>(n >> (8 * i));
  dos::write_at(cpu, state, handle, book::kCountOffset, count);
  return true;
}

bool record_is_whole(const core::ResidentState& state, std::uint32_t pos) {
  return pos >= book::kFirstRecordPos && (pos - book::kFirstRecordPos) % book::kRecordLength == 0 &&
         pos <= state.last_record_pos;
}

void take_book_size(pc::Cpu& cpu, core::ResidentState& state) {
  if (state.notebook_handle == 0) return;
  auto size = dos::seek(cpu, state.notebook_handle, dos::Whence::kEnd, 0);
  if (!size) return;
  state.last_record_pos = book::last_record_position(*size);
  // A book that got shorter keeps its last record on the screen rather than one it no longer holds.
  if (state.record_pos > state.last_record_pos)
    state.record_pos = std::max(state.last_record_pos, book::kFirstRecordPos);
}

}  // namespace zib::records
