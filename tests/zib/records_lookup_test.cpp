#include "zib/records/book_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zib::records {
namespace {

bool holds(std::string_view number, std::string_view phone) {
  std::array<std::uint8_t, 7> n{};
  std::array<std::uint8_t, 15> p{};
  p.fill(' ');
  for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint8_t>(number[i]);
  for (std::size_t i = 0; i < phone.size() && i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(phone[i]);
  return phone_holds_number(n, p);
}

TEST(PhoneMatch, OnePassRule) {
  struct Case {
    std::string_view number, phone;
    bool match;
  };
  const Case cases[] = {
      {"1234567", "1234567", true},
      {"1234567", " 1234567", true},
      {"1234567", "(095)1234567", true},
      {"1234567", "        1234567", true},  // the last 7 of the 15 bytes
      {"1234567", "11234567", false},        // the second 1 breaks the run and is not a new start
      {"1234567", "121234567", false},
      {"1234567", "1234566", false},
      {"1234567", "123456", false},
      {"1234567", "", false},  // 15 spaces
      {"12 4567", "12 4567", true},
      {"12 4567", "1234567", false},
      {"123?567", "123?567", true},
      {"abcdefg", "ABCDEFG", false},  // byte for byte, no case folding
      {"1231234", "1231231234", false},
      {"1212121", "12121212121", true},
  };
  for (const Case& c : cases) EXPECT_EQ(holds(c.number, c.phone), c.match) << c.number << " in \"" << c.phone << '"';
}

}  // namespace
}  // namespace zib::records
