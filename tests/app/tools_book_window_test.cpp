// zib book import while ZIB's window has the book open. The import writes the new book beside the
// old one and renames it into place; before, the simulated drive went on with the old, unlinked
// file for the window's handle, so an F4 edit after the import never reached notebook.dbf, with no
// error. Now the handle takes the new file, and the window takes the book's size anew before it
// moves or writes, so an edit lands in the new book and never past its end.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/tools/book.h"
#include "support/records_fixture.h"
#include "support/window_fixture.h"

namespace zib::app::tools {
namespace {

using window::testing::WindowPc;

constexpr std::uint8_t kF4 = pc::scan::kF1 + 3;

std::string book_of(const std::vector<records::testing::Rec>& recs) {
  return records::testing::text(records::testing::make_book(recs));
}

std::string name_of(const std::string& book, std::uint32_t k) {
  return book.substr(records::book::record_position(k) + records::book::kName.offset, 6);
}

TEST(BookImportUnderTheWindow, AnEditAfterTheImportLandsInTheNewBookAndNeverPastItsEnd) {
  struct Case {
    const char* what;
    std::uint8_t move;        // to the record edited: PgDn to record 1, End to record 2
    std::string csv;          // imported with --replace
    std::uint32_t records;    // in the new book
    std::uint32_t edited;     // the record whose NAME the edit reaches, if it is in the new book
    std::string shown_after;  // NAME on the screen after the edit
  };
  const Case cases[] = {
      {"a book of four, record 1 edited", pc::scan::kPgDn, "PHONE,NAME\n1,Dora\n2,Emil\n3,Fritz\n4,Gina\n", 4,
       1, "Edited"},
      // The record on the screen is no longer in the book: nothing is written, and the pane comes
      // back to the new book's last record.
      {"a book of one, record 2 on the screen", pc::scan::kEnd, "PHONE,NAME\n1,Dora\n", 1, 99, "Dora  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowPc pc({.files = {{"notebook.dbf",
                            book_of({{"1111111", "Anna"}, {"2222222", "Bert"}, {"3333333", "Carl"}})}}});
    pc.hotkey();
    for (int i = 0; i < 4 && pc.state().focus_pane != core::FocusPane::book; ++i) pc.key(pc::scan::kTab);
    ASSERT_EQ(pc.state().focus_pane, core::FocusPane::book);
    pc.key(c.move);
    pc.put("new.csv", c.csv);
    std::vector<std::string> args = {"import", pc.file("new.csv").string(), pc.file("notebook.dbf").string(),
                                     "--replace"};
    std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    ASSERT_EQ(book_main(views, out, err), 0) << err.str();
    const std::string imported = pc.get("notebook.dbf");
    ASSERT_EQ(imported.size(), records::book::record_position(c.records));

    pc.key(kF4);  // on the Name row
    pc.type("Edited");
    pc.key(pc::scan::kEnter);
    std::string book = pc.get("notebook.dbf");
    ASSERT_EQ(book.size(), imported.size()) << "nothing past the new book's end";
    for (std::uint32_t k = 0; k < c.records; ++k)
      EXPECT_EQ(name_of(book, k), k == c.edited ? "Edited" : name_of(imported, k)) << k;
    EXPECT_EQ(pc.text(3, 9, 6), c.shown_after);
    pc.key(pc::scan::kPgDn);
    EXPECT_LE(pc.state().record_pos, records::book::record_position(c.records - 1))
        << "moves stay in the book";
  }
}

}  // namespace
}  // namespace zib::app::tools
