#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/records_fixture.h"
#include "zib/records/book_lookup.h"
#include "zib/records/dos.h"
#include "zib/records/formats.h"

namespace zib::records {
namespace {

// The number must have at least 7 characters, since exactly 7 are read without a length check. A
// phone is padded with spaces to 15 bytes, and what lies beyond 15 is dropped.
bool holds(std::string_view number, std::string_view phone) {
  std::array<std::uint8_t, 7> n{};
  std::array<std::uint8_t, 15> p{};
  p.fill(' ');
  for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint8_t>(number[i]);
  for (std::size_t i = 0; i < phone.size() && i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(phone[i]);
  return phone_holds_number(n, p);
}

// A mismatch starts the match over and uses up the byte that caused it. For 1231234 in 1231231234
// six bytes match, the seventh, 1, is not the 4 wanted, and the remaining 234 cannot match.
// 12121212121 succeeds because its first seven bytes already match.
TEST(PhoneMatch, OnePassRule) {
  struct Case {
    std::string_view number, phone;
    bool match;
  };
  // clang-format off
  const Case cases[] = {
      {"1234567", "1234567", true},
      {"1234567", " 1234567", true},
      {"1234567", "(095)1234567", true},
      {"1234567", "        1234567", true},  // the last 7 of the 15 bytes
      {"1234567", "11234567", false},        // the second 1 breaks the run and is not a new start
      {"1234567", "121234567", false},
      {"1234567", "1234566", false},
      {"1234567", "123456", false},
      {"1234567", "", false},                // 15 spaces
      {"12 4567", "12 4567", true},
      {"12 4567", "1234567", false},
      {"123?567", "123?567", true},
      {"abcdefg", "ABCDEFG", false},         // byte for byte, no case folding
      {"1231234", "1231231234", false},
      {"1212121", "12121212121", true},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(holds(c.number, c.phone), c.match) << c.number << " in \"" << c.phone << '"';
}

using testing::Rec;
using testing::RecordsPc;

struct Scan {
  LookupResult result;
  std::string next_bytes;  // the 9 bytes read from the book right after the lookup
  std::uint32_t record_pos;
};

// Looks the number up in the book as the window does, with last_record_pos from the book's size.
Scan scan(const testing::Bytes& book, std::string_view number) {
  RecordsPc pc;
  pc.put("notebook.dbf", book);
  Scan s{};
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    auto h = open_book(cpu, st);
    ASSERT_TRUE(h);
    st.last_record_pos = book::last_record_position(*dos::seek(cpu, *h, dos::Whence::kEnd, 0));
    std::copy(number.begin(), number.end(), st.work_buffer().begin());
    s.result = lookup_number(cpu, st, *h);
    std::array<std::uint8_t, 9> next{};
    s.next_bytes = testing::text(std::span(next).first(dos::read(cpu, st, *h, next).value_or(0)));
    s.record_pos = st.record_pos;
    dos::close(cpu, *h);
  });
  return s;
}

TEST(BookLookup, FindsTheFirstRecordHoldingTheNumber) {
  auto book = testing::make_book({{"5550000", "A"}, {"(095)1234567", "B"}, {"1234567", "C"}});
  // Marks the field at kLast in record 1, so that next_bytes shows where the lookup leaves the
  // file position.
  std::copy_n("LASTFIELD", 9, book.begin() + book::record_position(1) + book::kLast.offset);
  Scan s = scan(book, "1234567");
  EXPECT_TRUE(s.result.found);
  EXPECT_EQ(s.result.pos, book::record_position(1));
  EXPECT_EQ(s.record_pos, book::record_position(1));
  EXPECT_EQ(s.next_bytes, "LASTFIELD");
}

TEST(BookLookup, NotFoundEndsAtTheLastRecordAndKeepsRecordPos) {
  Scan d = scan(testing::Bytes(core::kDefaultBook.begin(), core::kDefaultBook.end()), "1234567");
  EXPECT_FALSE(d.result.found);
  EXPECT_EQ(d.result.pos, 322u);  // the default book: only record 0 examined
  EXPECT_EQ(d.record_pos, 322u);

  Scan s = scan(testing::make_book({{"11234567", "A"}, {"", "B"}, {"121234567", "C"}}), "1234567");
  EXPECT_FALSE(s.result.found);
  EXPECT_EQ(s.result.pos, book::record_position(2));
}

TEST(BookLookup, BookOverSixtyFourKilobytes) {
  // Records lie 235 bytes apart from position 322, so the last one starts at 322 + 399 * 235 =
  // 94087, a position that does not fit in 16 bits.
  std::vector<Rec> recs(400, Rec{"5550000", "Nobody"});  // 94,322 bytes
  recs.back() = {"7654321", "Last"};
  auto book = testing::make_book(recs);
  ASSERT_GT(book.size(), 65536u);
  Scan found = scan(book, "7654321");
  EXPECT_TRUE(found.result.found);
  EXPECT_EQ(found.result.pos, book::record_position(399));
  Scan missing = scan(book, "1234567");
  EXPECT_FALSE(missing.result.found);
  EXPECT_EQ(missing.result.pos, book::record_position(399));
}

// A logged number is read from the log and looked up; one that cannot be read whole (the end of
// the log, a failed read) is no number, and nothing is looked up for it.
TEST(BookLookup, LoggedNumberIsReadFromTheLog) {
  std::string log(68 * 2, ' ');
  log.replace(68 + 20, 7, "2222222");
  struct Case {
    const char* what;
    std::uint32_t offset;
    bool read_error;
    bool read;
  };
  const Case cases[] = {
      {"the second entry's number", 68 + 20, false, true},
      {"behind the end of the log", 2 * 68 + 20, false, false},
      {"a read that fails", 68 + 20, true, false},
  };
  for (const Case& c : cases) {
    RecordsPc pc;
    pc.put("notebook.dbf", testing::make_book({{"1111111", "A"}, {"2222222", "B"}}));
    pc.put("zib.log", testing::bytes(log));
    std::optional<LookupResult> r;
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      st.notebook_handle = *open_book(cpu, st);
      st.log_handle = *open_log(cpu, st);
      st.last_record_pos = book::record_position(1);
      pc.dos().drive().faults().read_error = c.read_error;
      r = lookup_logged_number(cpu, st, c.offset);
    });
    ASSERT_EQ(r.has_value(), c.read) << c.what;
    if (r) {
      EXPECT_TRUE(r->found);
      EXPECT_EQ(r->pos, book::record_position(1));
      EXPECT_EQ(pc.state().record_pos, book::record_position(1));
    } else {
      EXPECT_EQ(pc.state().record_pos, book::kFirstRecordPos) << c.what;
    }
  }
}

}  // namespace
}  // namespace zib::records
