// The phone book ZIB creates when notebook.dbf is missing: a dBASE III table of nine character
// fields holding one record, whose NAME says that no record was found. The lookup of an unknown
// number lands on a real record this way.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zib::core {

namespace default_book_detail {

struct Field {
  std::string_view name;
  std::array<std::uint8_t, 4> bytes_12_to_15;  // the field's offset in the record, then 91h 55h
  std::uint8_t length;
};
inline constexpr std::array<Field, 9> kFields{{
    {"PHONE", {0x07, 0x00, 0x91, 0x55}, 15},
    {"LAST", {0x16, 0x00, 0x91, 0x55}, 9},
    {"NAME", {0x1F, 0x00, 0x91, 0x55}, 50},
    {"DESCR", {0x51, 0x00, 0x91, 0x55}, 50},
    {"MEMO1", {0x83, 0x00, 0x91, 0x55}, 50},
    {"MEMO2", {0xB5, 0x00, 0x91, 0x55}, 50},
    {"SEL", {0xE7, 0x00, 0x91, 0x55}, 1},
    {"NN", {0xE8, 0x00, 0x91, 0x55}, 4},
    {"RING", {0xEC, 0x00, 0x91, 0x55}, 5},
}};

inline constexpr std::size_t kHeaderLength = 321;
inline constexpr std::size_t kRecordLength = 235;
inline constexpr std::size_t kSize = 557;

constexpr std::array<std::uint8_t, kSize> build() {
  std::array<std::uint8_t, kSize> b{};
  b[0] = 0x03;  // dBASE III, no memo file
  b[1] = 0x5E;  // last update 94-05-16
  b[2] = 0x05;
  b[3] = 0x10;
  b[4] = 0x01;  // one record
  b[8] = kHeaderLength & 0xFF;
  b[9] = kHeaderLength >> 8;
  b[10] = kRecordLength & 0xFF;
  b[11] = kRecordLength >> 8;
  std::size_t at = 32;
  for (const auto& f : kFields) {
    for (std::size_t i = 0; i < f.name.size(); ++i) b[at + i] = static_cast<std::uint8_t>(f.name[i]);
    b[at + 11] = 'C';
    for (std::size_t i = 0; i < 4; ++i) b[at + 12 + i] = f.bytes_12_to_15[i];
    b[at + 16] = f.length;
    b[at + 20] = 0x01;
    at += 32;
  }
  b[at++] = 0x0D;  // end of the field descriptors
  b[at++] = 0x20;  // record 0 is not deleted
  while (at < 362) b[at++] = ' ';
  for (char c : std::string_view("Record not FOUND")) b[at++] = static_cast<std::uint8_t>(c);
  while (at < kSize) b[at++] = ' ';
  return b;
}

}  // namespace default_book_detail

inline constexpr std::array<std::uint8_t, 557> kDefaultBook = default_book_detail::build();

// The facts the file's structure rests on.
static_assert(default_book_detail::kHeaderLength == 32 + 32 * default_book_detail::kFields.size() + 1);
static_assert(kDefaultBook.size() ==
              default_book_detail::kHeaderLength + default_book_detail::kRecordLength + 1);
static_assert([] {
  // Each field's stored address follows the one before it; the lengths and the deletion flag make
  // up the record.
  std::size_t offset = 0x07, sum = 1;
  for (const auto& f : default_book_detail::kFields) {
    if (f.bytes_12_to_15[0] != offset) return false;
    offset += f.length;
    sum += f.length;
  }
  return sum == default_book_detail::kRecordLength;
}());
static_assert(kDefaultBook[320] == 0x0D && kDefaultBook[321] == 0x20 && kDefaultBook[362] == 'R' &&
              kDefaultBook[377] == 'D' && kDefaultBook[378] == ' ' && kDefaultBook[556] == 0x20);

}  // namespace zib::core
