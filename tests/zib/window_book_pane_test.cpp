// The phone-book pane's routines over the book, run on the simulated PC through DOS.
#include <gtest/gtest.h>

#include "support/pane_fixture.h"
#include "zib/records/dos.h"
#include "zib/window/book_pane.h"

namespace zib::window::book_pane {
namespace {

namespace book = records::book;
using testing::Bytes;
using testing::RecordsPc;
using testing::screen_text;

Bytes default_book() {
  return Bytes(core::kDefaultBook.begin(), core::kDefaultBook.end());
}

Bytes three_records() {
  return testing::make_full_book({
      {{"1111111", "01.01.94", "Anna Alpha", "first", "Street 1", "555-1"}},
      {{"2222222", "02.02.94", "Bert Beta", "second", "Street 2", "555-2"}},
      {{"3333333", "03.03.94", "Carl Gamma", "third", "Street 3", "555-3"}},
  });
}

TEST(BookPane, SetUpAndDrawingOfTheDefaultBook) {
  RecordsPc pc;
  pc.put("notebook.dbf", default_book());
  pc.run([](pc::Cpu& cpu, core::ResidentState& st) {
    book_pane::set_up(cpu, st);
    book_pane::draw_record(cpu, st);
  });
  auto& m = pc.machine();
  const char* labels[] = {"Phone :", "Date  :", "Name  :", "Descr.:", "Addr. :", "Voice :"};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(screen_text(m, 1 + r, 2, 7), labels[r]);
    EXPECT_EQ(testing::attribute(m, 1 + r, 2), pc.state().settings.colour_menu);
  }
  EXPECT_EQ(screen_text(m, 3, 9, 50), std::string(16, ' ') + "Record not FOUND" + std::string(18, ' '));
  EXPECT_EQ(testing::attribute(m, 3, 9), pc.state().settings.colour_text);
  EXPECT_NE(pc.state().notebook_handle, 0);
  EXPECT_EQ(pc.state().last_record_pos, 322u);
}

TEST(BookPane, MissingBookShowsFileNotFoundAndStaysClosed) {
  RecordsPc pc;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    testing::fill_screen(pc.machine(), '#');
    book_pane::set_up(cpu, st);
    book_pane::draw_record(cpu, st);
  });
  EXPECT_EQ(screen_text(pc.machine(), 4, 27, 14), "File not found");
  EXPECT_EQ(testing::attribute(pc.machine(), 4, 27), pc.state().settings.colour_menu);
  EXPECT_EQ(screen_text(pc.machine(), 1, 2, 7), std::string(7, '#'));  // no labels
  EXPECT_EQ(pc.state().notebook_handle, 0);
}

// A record_pos kept from an earlier opening must name a whole record of the book as it is now.
TEST(BookPane, RecordPosKeptFromEarlierOpeningStaysInsideTheBook) {
  struct Case {
    std::uint32_t kept, shown;
  };
  const Case cases[] = {
      {book::record_position(2), book::record_position(2)},
      {book::record_position(3), book::kFirstRecordPos},  // the book has been cut to three records
      {book::record_position(40), book::kFirstRecordPos},
      {book::record_position(1) + 24, book::kFirstRecordPos},  // not on a record boundary
      {100, book::kFirstRecordPos},                            // inside the header
  };
  for (const Case& c : cases) {
    Bytes b = three_records();
    b.resize(b.size() + 60, ' ');  // and a fourth record cut short
    RecordsPc pc;
    pc.put("notebook.dbf", b);
    pc.state().record_pos = c.kept;
    pc.run([](pc::Cpu& cpu, core::ResidentState& st) {
      book_pane::set_up(cpu, st);
      book_pane::draw_record(cpu, st);
      st.work_buffer()[0] = 'X';
      write_book_field(cpu, st, 0);
    });
    EXPECT_EQ(pc.state().record_pos, c.shown) << c.kept;
    EXPECT_EQ(pc.state().last_record_pos, book::record_position(2));
    EXPECT_EQ(pc.get("notebook.dbf").size(), b.size()) << "F4 wrote beyond the book for " << c.kept;
  }
}

// A caller found in a record cut short at the end of the book is logged with the name, but the pane
// shows only whole records.
TEST(BookPane, RecordCutShortIsNotShown) {
  Bytes b = three_records();
  b.resize(book::record_position(2) + 40);
  RecordsPc pc;
  pc.put("notebook.dbf", b);
  pc.run([](pc::Cpu& cpu, core::ResidentState& st) {
    book_pane::set_up(cpu, st);
    st.record_pos = book::record_position(2);  // as a lookup in the window's book may leave it
    book_pane::draw_record(cpu, st);
  });
  EXPECT_EQ(pc.state().record_pos, book::kFirstRecordPos);
  EXPECT_EQ(screen_text(pc.machine(), 3, 9, 10), "Anna Alpha");
}

TEST(BookPane, RecordMovementStaysWithinTheWholeRecords) {
  using Move = void (*)(core::ResidentState&);
  struct Case {
    const char* what;
    std::uint32_t last, from;
    Move move;
    std::uint32_t to;
  };
  const std::uint32_t r0 = book::record_position(0), r1 = book::record_position(1),
                      r2 = book::record_position(2);
  const Case cases[] = {
      {"PgDn", r2, r0, next_record, r1},
      {"PgDn on the last", r2, r2, next_record, r2},
      {"PgDn, one record", r0, r0, next_record, r0},
      {"PgDn, no whole record", 0, r0, next_record, r0},
      {"PgUp", r2, r2, previous_record, r1},
      {"PgUp on the first", r2, r0, previous_record, r0},
      {"Home", r2, r2, first_record, r0},
      {"End", r2, r0, last_record, r2},
      {"End, no whole record", 0, r0, last_record, r0},
  };
  for (const Case& c : cases) {
    core::ResidentState st;
    st.last_record_pos = c.last;
    st.record_pos = c.from;
    c.move(st);
    EXPECT_EQ(st.record_pos, c.to) << c.what;
  }
}

TEST(BookPane, FieldWriteTouchesOnlyThatFieldOfTheDrawnRecord) {
  struct Case {
    std::size_t row;
    std::string text;
  };
  const Case cases[] = {
      {0, "0123456789ABCDE"}, {1, "31.12.99"}, {2, "Alice Example"}, {5, std::string(50, 'v')}};
  for (const Case& c : cases) {
    RecordsPc pc;
    Bytes before = three_records();
    pc.put("notebook.dbf", before);
    pc.state().record_pos = book::record_position(1);
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      book_pane::set_up(cpu, st);
      book_pane::draw_record(cpu, st);
      // A caller's record found while the user types does not change where the text goes.
      st.record_pos = book::record_position(2);
      blank_field_buffer(st.work_buffer());
      std::copy(c.text.begin(), c.text.end(), st.work_buffer().begin());
      EXPECT_TRUE(write_book_field(cpu, st, c.row));
    });
    Bytes want = before;
    const book::Field& f = book::kFields[c.row];
    std::string stored = c.text;
    stored.resize(f.length, ' ');
    std::copy(stored.begin(), stored.end(), want.begin() + book::record_position(1) + f.offset);
    EXPECT_EQ(pc.get("notebook.dbf"), want) << "row " << c.row;
  }
}

TEST(BookPane, BlankRecordAppendedToTheDefaultBook) {
  RecordsPc pc;
  pc.put("notebook.dbf", default_book());
  pc.run([](pc::Cpu& cpu, core::ResidentState& st) {
    book_pane::set_up(cpu, st);
    append_blank_record(cpu, st);
    book_pane::draw_record(cpu, st);
  });
  Bytes b = pc.get("notebook.dbf");
  ASSERT_EQ(b.size(), 792u);
  EXPECT_EQ(records::testing::stored_count(b), 2u);
  EXPECT_EQ(std::count(b.begin() + 556, b.end(), ' '), 236);
  EXPECT_EQ(pc.state().record_pos, 557u);
  EXPECT_EQ(pc.state().last_record_pos, 557u);
  EXPECT_EQ(screen_text(pc.machine(), 3, 9, 50), std::string(50, ' '));  // the new record is shown
}

// show_field stops at the first "$" and, for a full 50-byte field, stores nothing behind the
// buffer: number_buffer follows it directly.
TEST(BookPane, FieldHoldingDollarIsShownUpToIt) {
  Bytes b = testing::make_full_book({{{"12$45", "", "Name", "", "", std::string(49, 'm') + "$"}}});
  RecordsPc pc;
  pc.put("notebook.dbf", b);
  std::string number_before, number_after;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    book_pane::set_up(cpu, st);
    for (std::size_t i = 0; i < st.number_buffer().size(); ++i)
      st.number_buffer()[i] = static_cast<std::uint8_t>(i);
    number_before = records::testing::text(st.number_buffer());
    testing::fill_screen(pc.machine(), '#');
    book_pane::draw_record(cpu, st);
    number_after = records::testing::text(st.number_buffer());
  });
  auto& m = pc.machine();
  EXPECT_EQ(screen_text(m, 1, 9, 15), "12#############");  // the cells behind the "$" are left
  EXPECT_EQ(screen_text(m, 6, 9, 50), std::string(49, 'm') + "#");
  EXPECT_EQ(number_after, number_before);
}

TEST(BookPane, SearchFindsTheFirstRecordWithTheTextInOnePiece) {
  struct Case {
    std::string text;
    bool found;
    std::uint32_t pos;
  };
  Bytes b = testing::make_full_book({
      {{"1111111", "", "Record not FOUND", "", "", ""}},
      {{"2222222", "02.02.94", std::string(46, ' ') + "Acro", "ss the line", "", ""}},
      {{"3333333", "", "Zacharias", "", "Hauptstr. 5", "3333333"}},
  });
  b.resize(b.size() + 40, ' ');  // a record cut short: not searched
  std::copy_n("Hidden", 6, b.end() - 20);
  const Case cases[] = {
      {"FOUND", true, book::record_position(0)},
      {"Zach", true, book::record_position(2)},
      {"02.02", true, book::record_position(1)},
      {"3333333", true, book::record_position(2)},
      {"Hauptstr", true, book::record_position(2)},
      {"Across", false, 0},  // only across the end of NAME and the start of DESCR
      {"Hidden", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    RecordsPc pc;
    pc.put("notebook.dbf", b);
    pc.state().record_pos = book::record_position(1);
    bool found = false, again = false;
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      book_pane::set_up(cpu, st);
      std::copy(c.text.begin(), c.text.end(), st.search_text.begin());
      st.search_len = static_cast<std::uint8_t>(c.text.size());
      found = find_in_book(cpu, st);
      again = find_in_book(cpu, st);  // every search starts at record 0
    });
    EXPECT_EQ(found, c.found) << c.text;
    EXPECT_EQ(again, c.found) << c.text;
    EXPECT_EQ(pc.state().record_pos, c.found ? c.pos : book::record_position(1)) << c.text;
    EXPECT_EQ(pc.state().search_in_log, 0);
  }
}

}  // namespace
}  // namespace zib::window::book_pane
