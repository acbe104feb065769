// The byte layouts of ZIB's four files and the three file operations several routines share.
//
// notebook.dbf is a dBASE III table whose structure ZIB never reads: the header length, the record
// length and every field's place are constants here, checked against each other at compile time.
// A record is addressed by its record position, the file offset of its PHONE field; record k is at
// 322 + 235 x k and its deletion flag is the byte before. zib.log is a bare run of 68-byte entries.
//
// Everything reaches the files through DOS handle calls (dos.h), and every reader and writer
// seeks to an absolute offset first, because the call-record task may move a shared handle's
// position between any two DOS calls of the window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pc/cpu.h"
#include "zib/core/book_layout.h"
#include "zib/core/default_book.h"
#include "zib/core/resident_state.h"

namespace zib::records {

namespace book {

inline constexpr std::uint32_t kCountOffset = 4;  // unsigned 32-bit record count
inline constexpr std::uint8_t kValidFlag = 0x20;  // deletion flag of a record in use
inline constexpr std::size_t kDescriptorSize = 32;

struct Field {
  std::string_view name;
  std::uint8_t length;
  std::uint8_t offset;  // from the record position
};

inline constexpr std::array<Field, 9> kFields{{
    {"PHONE", 15, 0},
    {"LAST", 9, 15},
    {"NAME", 50, 24},
    {"DESCR", 50, 74},
    {"MEMO1", 50, 124},
    {"MEMO2", 50, 174},
    {"SEL", 1, 224},
    {"NN", 4, 225},
    {"RING", 5, 229},
}};
inline constexpr const Field& kPhone = kFields[0];
inline constexpr const Field& kLast = kFields[1];
inline constexpr const Field& kName = kFields[2];

constexpr bool fields_follow_each_other() {
  std::uint32_t at = 0;
  for (const Field& f : kFields) {
    if (f.offset != at || f.name.size() > 10) return false;
    // The installer's book describes the same fields.
    std::size_t d = 32 + kDescriptorSize * static_cast<std::size_t>(&f - kFields.data());
    for (std::size_t c = 0; c < f.name.size(); ++c)
      if (core::kDefaultBook[d + c] != f.name[c]) return false;
    if (core::kDefaultBook[d + 16] != f.length) return false;
    at += f.length;
  }
  return at + 1 == kRecordLength;  // the deletion flag is the record's first byte
}
static_assert(fields_follow_each_other());
static_assert(32 + kFields.size() * kDescriptorSize + 1 == kHeaderLength);

constexpr std::uint32_t record_position(std::uint32_t k) {
  return kFirstRecordPos + kRecordLength * k;
}

// The record position of the last whole record in a book of this size, or 0 (below every record
// position) when the file holds no whole record. A well-formed book of n records is 322 + 235 x n
// bytes and this is its size - 235; a book cut short or without its trailing byte gives its last
// complete record, and the 32-bit subtraction never wraps for a file shorter than a record.
constexpr std::uint32_t last_record_position(std::uint32_t size) {
  if (size < kHeaderLength + kRecordLength) return 0;
  return record_position((size - kHeaderLength) / kRecordLength - 1);
}
static_assert(last_record_position(557) == 322);
static_assert(last_record_position(792) == 557);
static_assert(last_record_position(556) == 322);  // no trailing byte
static_assert(last_record_position(555) == 0);    // record 0 cut short
static_assert(last_record_position(100) == 0);

// The record position of the last record whose PHONE field lies wholly in a file of this size, the
// last record the number lookup examines; 0 when not even record 0's PHONE is there. In a
// well-formed book it is last_record_position. A book whose last record was cut short after its
// PHONE field (an append that a crash broke off) has that record searched too, so its caller is
// still named in the log; the window shows and edits only whole records.
constexpr std::uint32_t last_phone_position(std::uint32_t size) {
  if (size < kFirstRecordPos + kPhone.length) return 0;
  return record_position((size - kFirstRecordPos - kPhone.length) / kRecordLength);
}
static_assert(last_phone_position(557) == 322);
static_assert(last_phone_position(792) == 557);
static_assert(last_phone_position(557 + 15) == 557);  // record 1 cut right after PHONE
static_assert(last_phone_position(557 + 14) == 322);  // record 1's PHONE cut short
static_assert(last_phone_position(336) == 0);

// The book the installer writes when there is none has exactly one record.
static_assert(core::kDefaultBook.size() == record_position(1));
static_assert(last_record_position(core::kDefaultBook.size()) == kFirstRecordPos);

}  // namespace book

namespace log_file {
inline constexpr std::uint32_t kEntrySize = core::ResidentState::kLogEntrySize;
inline constexpr std::size_t kStampSize = 20;
inline constexpr std::size_t kNumberOffset = 20;
inline constexpr std::size_t kNumberLength = 7;
inline constexpr std::size_t kNameOffset = 28;
inline constexpr std::size_t kNameLength = 40;  // the first 40 characters of NAME
// What a number holds for a digit that was not received, and what a torn entry's missing number
// bytes become: such a number cannot be called back.
inline constexpr std::uint8_t kUnreadDigit = '?';
static_assert(kNameOffset + kNameLength == kEntrySize);
static_assert(kNumberOffset == core::ResidentState::kWorkBufferOffset);

// The count entry that stands for calls lost while the log could not be written and the keep of
// unwritten entries was full: an ordinary entry stamped when it is written, where those calls
// were, with this in place of a number (its "U" keeps the window from carrying it into the book,
// as it does for "Unknown ") and the count in its name text.
inline constexpr std::string_view kUnkeptNumber = "Unkept ";
inline constexpr std::string_view kUnkeptBefore = "*** ";
inline constexpr std::string_view kUnkeptOne = " call", kUnkeptMany = " calls";
inline constexpr std::string_view kUnkeptAfter = " not kept in the log ***";
static_assert(kUnkeptNumber.size() == kNumberLength);
static_assert(kUnkeptBefore.size() + 5 + kUnkeptMany.size() + kUnkeptAfter.size() <= kNameLength);
}  // namespace log_file

// Opens notebook.dbf at its path for reading and writing.
std::optional<std::uint16_t> open_book(pc::Cpu& cpu, const core::ResidentState& state);
// Opens zib.log at its path for reading and writing; on failure DOS's error code goes to *error
// when one is given.
std::optional<std::uint16_t> open_log(pc::Cpu& cpu, const core::ResidentState& state,
                                      std::uint16_t* error = nullptr);

// Appends one record to the open book: the 7 characters at the start of PHONE, spaces elsewhere,
// the deletion flag 20h and a trailing 20h. last_record_pos and record_pos move to the new record
// and the stored count becomes the number of whole records, which for a sound book is one more.
// False, with nothing written, when the file is too short to hold a header; false, with nothing
// counted or moved and the file cut back to its old length, when the record could not be written
// whole (a full disk, a write error).
bool append_book_record(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle,
                        std::span<const std::uint8_t, 7> chars);

// Whether a record position is one the window may show and write: on a record boundary, at or
// before last_record_pos.
bool record_is_whole(const core::ResidentState& state, std::uint32_t pos);

// last_record_pos from the size of the book the window holds open (notebook_handle) as it is now,
// taken before the window moves or writes: the book may have been replaced meanwhile (zib book
// import renames a new one into place). A record_pos beyond the new end comes back to the last
// record. Nothing without an open book.
void take_book_size(pc::Cpu& cpu, core::ResidentState& state);

}  // namespace zib::records
