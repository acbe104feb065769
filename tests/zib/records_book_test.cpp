// Appending to the phone book, and books that break its assumptions.
#include <gtest/gtest.h>

#include <optional>

#include "support/records_fixture.h"
#include "zib/records/book_lookup.h"
#include "zib/records/call_recorder.h"
#include "zib/records/dos.h"
#include "zib/records/formats.h"

namespace zib::records {
namespace {

using testing::Bytes;
using testing::RecordsPc;

constexpr std::array<std::uint8_t, 7> kNumber{'1', '2', '3', '4', '5', '6', '7'};

// Opens the book as the window does, sets last_record_pos from its size, appends, closes.
bool append_to(RecordsPc& pc) {
  bool ok = false;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    auto h = open_book(cpu, st);
    ASSERT_TRUE(h);
    st.last_record_pos = book::last_record_position(*dos::seek(cpu, *h, dos::Whence::kEnd, 0));
    ok = append_book_record(cpu, st, *h, kNumber);
    dos::close(cpu, *h);
  });
  return ok;
}

TEST(BookAppend, DefaultBookGrowsByOneValidRecord) {
  RecordsPc pc;
  pc.put("notebook.dbf", Bytes(core::kDefaultBook.begin(), core::kDefaultBook.end()));
  ASSERT_TRUE(append_to(pc));
  Bytes b = pc.get("notebook.dbf");
  ASSERT_EQ(b.size(), 792u);
  EXPECT_EQ(testing::stored_count(b), 2u);
  EXPECT_EQ(b[556], 0x20);  // deletion flag of the new record
  EXPECT_EQ(testing::text({b.data() + 557, 15}), "1234567        ");
  EXPECT_EQ(b.back(), 0x20);
  // Apart from the count, the old book is unchanged, its update date included.
  b[4] = core::kDefaultBook[4];
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 556),
            Bytes(core::kDefaultBook.begin(), core::kDefaultBook.end() - 1));
  EXPECT_EQ(std::count(b.begin() + 557 + 7, b.end(), ' '), 228);
  EXPECT_EQ(pc.state().last_record_pos, 557u);
  EXPECT_EQ(pc.state().record_pos, 557u);
}

TEST(BookAppend, EndOfFileMarkBecomesAValidFlag) {
  // Another dBASE program ends the table with 1Ah; left as the new record's flag it would hide the
  // record and all later ones from every reader.
  RecordsPc pc;
  Bytes book = testing::make_book({{"1111111", "A"}});
  book.back() = 0x1A;
  pc.put("notebook.dbf", book);
  ASSERT_TRUE(append_to(pc));
  Bytes b = pc.get("notebook.dbf");
  ASSERT_EQ(b.size(), 792u);
  EXPECT_EQ(b[556], 0x20);
  EXPECT_EQ(b.back(), 0x20);
  EXPECT_EQ(testing::stored_count(b), 2u);
}

TEST(BookAppend, BrokenBooksAreMadeWholeAndNeverWrittenBeforeTheRecords) {
  struct Case {
    const char* what;
    std::size_t size;       // the book is the two-record book cut (or padded with 'x') to this
    std::size_t want_size;  // after the append
    bool appended;
  };
  const Bytes two = testing::make_book({{"1111111", "A"}, {"2222222", "B"}});  // 792 bytes
  const Case cases[] = {
      {"no trailing byte", 791, 1027, true},
      {"last record cut short", 700, 792, true},
      {"bytes behind the trailing byte", 900, 1027, true},
      {"header only", 321, 557, true},
      {"shorter than a header", 100, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes book = two;
    book.resize(c.size, 'x');
    RecordsPc pc;
    pc.put("notebook.dbf", book);
    EXPECT_EQ(append_to(pc), c.appended);
    Bytes b = pc.get("notebook.dbf");
    ASSERT_EQ(b.size(), c.want_size);
    std::size_t header = std::min<std::size_t>(c.size, book::kHeaderLength);
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + header), Bytes(book.begin() + 8, book.begin() + header));
    if (c.appended) {
      EXPECT_EQ(testing::text({b.data() + c.want_size - 235, 7}), "1234567");
      EXPECT_EQ(b[c.want_size - 236], 0x20);
      EXPECT_EQ(pc.state().last_record_pos, c.want_size - 235);
      // The count is the records the book now holds, whatever it said before (2 in every case).
      EXPECT_EQ(testing::stored_count(b), (c.want_size - book::kHeaderLength) / book::kRecordLength);
    }
  }
}

// A file call of the append that fails. The count never names a record the file does not hold,
// nothing lands anywhere but at the new record's place and the count's, and a record not written
// whole is not shown, nor left behind in part. Before, a failed write still counted the record (a
// count dBASE readers read past the end of the file by), and a failed seek sent the record one byte
// off, or the count over the header's lengths.
TEST(BookAppend, AFailingFileCallNeverCountsAMissingRecordNorWritesElsewhere) {
  using Fault = pc::Dos::FileFault;
  struct Case {
    const char* what;
    Fault kind;
    int call;  // of the append: 1 the size, 2 the seek to the record, 3 its write, 4, 5 the count's
    std::size_t want_size;
    std::uint32_t want_count;
    bool appended;
  };
  const Case cases[] = {
      {"the size not found", Fault::kError, 1, 557, 1, false},
      {"the seek to the record failing", Fault::kError, 2, 557, 1, false},
      {"the record's write failing", Fault::kError, 3, 557, 1, false},
      {"half the record written, and cut off again", Fault::kShortWrite, 3, 557, 1, false},
      {"the disk full", Fault::kDiskFull, 1, 557, 1, false},
      // The record is there but not counted: readers miss it until the next append counts it.
      {"the seek to the count failing", Fault::kError, 4, 792, 1, true},
      {"the count's write failing", Fault::kError, 5, 792, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordsPc pc;
    pc.put("notebook.dbf", Bytes(core::kDefaultBook.begin(), core::kDefaultBook.end()));
    bool ok = !c.appended;
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      auto h = open_book(cpu, st);
      ASSERT_TRUE(h);
      st.last_record_pos = st.record_pos = book::kFirstRecordPos;
      pc.dos().fail_file_call(c.kind, pc.dos().file_calls() + static_cast<std::uint64_t>(c.call));
      ok = append_book_record(cpu, st, *h, kNumber);
      dos::close(cpu, *h);
    });
    EXPECT_EQ(ok, c.appended);
    Bytes b = pc.get("notebook.dbf");
    ASSERT_EQ(b.size(), c.want_size);
    EXPECT_EQ(testing::stored_count(b), c.want_count);
    // The header after the count and record 0 are as they were.
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 556),
              Bytes(core::kDefaultBook.begin() + 8, core::kDefaultBook.end() - 1));
    if (c.appended) {
      EXPECT_EQ(testing::text({b.data() + 557, 7}), "1234567");
    }
    std::uint32_t shown = c.appended ? book::record_position(1) : book::kFirstRecordPos;
    EXPECT_EQ(pc.state().record_pos, shown);
    EXPECT_EQ(pc.state().last_record_pos, shown);
  }
}

TEST(BookLimits, ScanOfABrokenBookEndsAtTheLastRecordInTheFile) {
  // A last_record_pos far behind the end (a book cut short while the window had it open, or the
  // size - 235 of a file shorter than one record) ends the scan at the last record of the file.
  for (std::uint32_t last : {0xFFFFFF00u, 0xFFFFFFFFu - 100}) {
    RecordsPc pc;
    pc.put("notebook.dbf", testing::make_book({{"1111111", "A"}, {"2222222", "B"}}));
    LookupResult r{};
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      auto h = open_book(cpu, st);
      ASSERT_TRUE(h);
      st.last_record_pos = last;
      std::copy(kNumber.begin(), kNumber.end(), st.work_buffer().begin());
      r = lookup_number(cpu, st, *h);
      dos::close(cpu, *h);
    });
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.pos, book::record_position(1));
  }
}

// The transfer area is 256 bytes: a longer read or write is refused in every build, touching neither
// the file nor the memory behind the area.
TEST(DosFile, TransfersLongerThanTheTransferAreaAreRefused) {
  RecordsPc pc;
  const Bytes contents(300, 'x');
  pc.put("zib.log", contents);
  std::optional<std::size_t> read = 1;
  std::size_t written = 1;
  std::uint8_t behind = 0;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    auto& mem = cpu.memory();
    const std::uint16_t after =
        static_cast<std::uint16_t>(st.dos_buffer.offset + core::ResidentState::kDosBufferSize);
    mem.write8(st.dos_buffer.segment, after, 0x5A);
    auto h = open_log(cpu, st);
    ASSERT_TRUE(h);
    std::array<std::uint8_t, core::ResidentState::kDosBufferSize + 1> big{};
    read = dos::read(cpu, st, *h, big);
    dos::seek(cpu, *h, dos::Whence::kStart, 0);
    written = dos::write(cpu, st, *h, big);
    behind = mem.read8(st.dos_buffer.segment, after);
    dos::close(cpu, *h);
  });
  EXPECT_EQ(read, std::nullopt) << "refused as a failed call";
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(behind, 0x5A);
  EXPECT_EQ(pc.get("zib.log"), contents);
}

// A read that fails (a disk error) gives nothing; one at the end of the file gives what is there,
// down to none: a caller can tell a number that could not be read from the log's end.
TEST(DosFile, AFailedReadIsToldFromTheEndOfTheFile) {
  RecordsPc pc;
  pc.put("zib.log", Bytes(10, 'x'));
  std::vector<std::optional<std::size_t>> got;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    auto h = open_log(cpu, st);
    ASSERT_TRUE(h);
    std::array<std::uint8_t, 7> b{};
    for (std::uint32_t at : {0u, 6u, 10u}) {
      dos::seek(cpu, *h, dos::Whence::kStart, at);
      got.push_back(dos::read(cpu, st, *h, b));
    }
    pc.dos().drive().faults().read_error = true;
    dos::seek(cpu, *h, dos::Whence::kStart, 0);
    got.push_back(dos::read(cpu, st, *h, b));
    dos::close(cpu, *h);
  });
  EXPECT_EQ(got, (std::vector<std::optional<std::size_t>>{7, 4, 0, std::nullopt}));
}

// A write at an offset is made only where it was meant to go: when the seek to it fails, the file
// position is wherever the last call left it, and a write there would land on other data.
TEST(DosFile, WriteAtWritesNothingWhenItsSeekFails) {
  for (bool seek_fails : {false, true}) {
    SCOPED_TRACE(seek_fails ? "the seek failing" : "no fault");
    RecordsPc pc;
    pc.put("zib.log", Bytes(136, 'x'));
    std::size_t written = 0;
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      auto h = open_log(cpu, st);
      ASSERT_TRUE(h);
      dos::seek(cpu, *h, dos::Whence::kStart, 100);
      if (seek_fails) pc.dos().fail_file_call(pc::Dos::FileFault::kError, pc.dos().file_calls() + 1);
      written = dos::write_at(cpu, st, *h, 28, testing::bytes("name"));
      dos::close(cpu, *h);
    });
    Bytes want(136, 'x');
    if (!seek_fails) std::copy_n("name", 4, want.begin() + 28);
    EXPECT_EQ(written, seek_fails ? 0u : 4u);
    EXPECT_EQ(pc.get("zib.log"), want);
  }
}

// An append broken off by a crash leaves the last record cut short. While its PHONE field is whole
// its caller is found (and named as far as NAME is there); once PHONE itself is cut it is not.
TEST(BookLimits, LastRecordCutShortAfterPhoneIsStillSearched) {
  struct Case {
    std::size_t keep;  // bytes of the last record left, its deletion flag included
    bool found;
    std::string_view logged_name;
  };
  const Case cases[] = {
      {1 + 15, true, ""},
      {1 + 15 + 9 + 4, true, "Cari"},
      {1 + 15 + 9 + 50 + 30, true, "Carissima Late"},
      {1 + 14, false, ""},
  };
  for (const Case& c : cases) {
    Bytes full = testing::make_book({{"1111111", "A"}, {"2222222", "B"}, {"7654321", "Carissima Late"}});
    Bytes cut(full.begin(),
              full.begin() + static_cast<std::ptrdiff_t>(book::record_position(2) - 1 + c.keep));
    RecordsPc pc;
    pc.put("notebook.dbf", cut);
    RecordsPc::receive(pc.state(), "7654321");
    pc.run([](pc::Cpu& cpu, core::ResidentState& st) { record_call(cpu, st); });
    std::string entry = testing::text(pc.get("zib.log"));
    ASSERT_EQ(entry.size(), 68u);
    std::string name(c.logged_name);
    EXPECT_EQ(entry.substr(28), name + std::string(40 - name.size(), ' ')) << c.keep;
    EXPECT_EQ(pc.state().record_pos, c.found ? book::record_position(2) : book::kFirstRecordPos) << c.keep;
  }
}

}  // namespace
}  // namespace zib::records
