// zib log and zib book on ZIB's files: the log's entries in each form, a partial entry and an empty
// log; the book listed, exported and imported back byte for byte, and the rows an import refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/tools/book.h"
#include "app/tools/decode.h"
#include "app/tools/log.h"
#include "support/temp_dir.h"
#include "zib/core/default_book.h"

namespace zib::app::tools {
namespace {

// Runs the command-line tools in-process through their main functions and compares exit status,
// standard output and standard error with exact expected text. The log and book tests build their
// input byte by byte in a temporary folder: fixed-width records in code page 437, while the text
// the tools print is UTF-8. A fixture holds the folder and the sample bytes, each test writes the
// files it needs before it runs a tool, and the import tests then read the book back to check its
// bytes.
struct Result {
  int status;
  std::string out, err;
};

template <typename Tool>
Result run(Tool tool, std::vector<std::string> args) {
  // The views borrow from args, which is taken by value and so outlives the tool call; the results
  // are copied out of the streams before it goes.
  std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  int status = tool(views, out, err);
  return {status, out.str(), err.str()};
}

// --help is where a person who has only the program looks: beyond the usage line, each tool says
// what it works on and what the options it lists do.
TEST(ToolHelp, SaysMoreThanTheUsage) {
  using Tool = int (*)(std::span<const std::string_view>, std::ostream&, std::ostream&);
  struct Case {
    const char* name;
    Tool tool;
    std::vector<const char*> told;
  };
  const Case cases[] = {
      {"log", log_main, {"zib.log", "XDG_DATA_HOME", "partial", "--csv", "--json"}},
      {"book", book_main, {"notebook.dbf", "XDG_DATA_HOME", "--replace", "refused"}},
      {"decode",
       decode_main,
       {"answer", "seconds into the recording", "Exit status", "--adapter A", "rs232", "ideal",
        "(default rs232)"}},
  };
  for (const Case& c : cases) {
    Result r = run(c.tool, {"--help"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_TRUE(r.err.empty()) << c.name;
    EXPECT_TRUE(r.out.starts_with("usage: zib ")) << c.name << ": " << r.out;
    for (const char* t : c.told)
      EXPECT_NE(r.out.find(t), std::string::npos) << c.name << " --help says nothing of " << t;
  }
}

// A log entry as the call-record task writes it; the name in code page 437.
std::string entry(const std::string& stamp, const std::string& number, const std::string& name) {
  std::string e = " " + stamp + " " + number + " " + name;
  // Pads or cuts to the fixed entry size. The stamp is 18 characters at offset 1, the number 7 at
  // offset 20, and the name starts at offset 28, which leaves it 40.
  e.resize(68, ' ');
  return e;
}

class LogTool : public testing::Test {
 protected:
  test_support::TempDir dir{"zib-log"};
  std::string path() const { return (dir.path / "zib.log").string(); }
  // The three entries cover a name with non-ASCII letters and a comma, an entry without a name,
  // and a name that itself holds quotes.
  const std::string log = entry("18-Aug-94 10:12:03", "2334567", "Karl M\x81ller, Z\x81rich") +
                          entry("18-Aug-94 10:15:44", "Unknown", "") +
                          entry("01-Jan-03 00:00:09", "?334567", "\"Quoted\", with a comma");
};

TEST_F(LogTool, OneLinePerEntry) {
  dir.write("zib.log", log);
  Result r = run(log_main, {path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "18-Aug-94 10:12:03  2334567  Karl Müller, Zürich\n"
            "18-Aug-94 10:15:44  Unknown\n"
            "01-Jan-03 00:00:09  ?334567  \"Quoted\", with a comma\n");
}

TEST_F(LogTool, CsvAndJson) {
  dir.write("zib.log", log + log.substr(0, 30));
  Result csv = run(log_main, {"--csv", path()});
  EXPECT_EQ(csv.out,
            "entry,date,time,iso8601,number,name,partial,not_a_call\r\n"
            "0,18-Aug-94,10:12:03,1994-08-18T10:12:03,2334567,\"Karl Müller, Zürich\",,\r\n"
            "1,18-Aug-94,10:15:44,1994-08-18T10:15:44,Unknown,,,\r\n"
            "2,01-Jan-03,00:00:09,2003-01-01T00:00:09,?334567,\"\"\"Quoted\"\", with a comma\",,\r\n"
            "3,18-Aug-94,10:12:03,1994-08-18T10:12:03,2334567,Ka,yes,\r\n");
  Result json = run(log_main, {"--json", path()});
  auto j = nlohmann::json::parse(json.out);
  ASSERT_EQ(j.size(), 4u);
  EXPECT_EQ(j[0]["name"], "Karl Müller, Zürich");
  EXPECT_EQ(j[0]["iso8601"], "1994-08-18T10:12:03");
  EXPECT_EQ(j[0]["date"], "18-Aug-94") << "the stored text stays beside it";
  EXPECT_EQ(j[2]["number"], "?334567");
  EXPECT_EQ(j[2]["partial"], false);
  EXPECT_EQ(j[2]["not_a_call"], false);
  EXPECT_EQ(j[3]["partial"], true);
  EXPECT_EQ(j[3]["bytes"], 30);
}

// The stamp as ISO 8601: two-digit years from 80 on in the 1900s, the rest in the 2000s; a stamp
// that is no date (a month that does not read, a day the month lacks) gives none, and its entry
// still reads as a call.
TEST_F(LogTool, StampsAlsoAsIso8601WhereTheyAreADate) {
  const struct {
    const char* stamp;
    const char* iso;
  } cases[] = {
      {"31-Dec-79 23:59:59", "2079-12-31T23:59:59"},
      {"01-Jan-80 00:00:00", "1980-01-01T00:00:00"},
      {"29-Feb-96 12:00:00", "1996-02-29T12:00:00"},
      {"29-Feb-95 12:00:00", nullptr},
      {"05-?\?\?-94 10:00:00", nullptr},
      {"05-aug-94 10:00:00", nullptr},
      {"00-Aug-94 10:00:00", nullptr},
      {"05-Aug-94 24:00:00", nullptr},
  };
  for (const auto& c : cases) {
    dir.write("zib.log", entry(c.stamp, "2334567", ""));
    auto j = nlohmann::json::parse(run(log_main, {"--json", path()}).out);
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["not_a_call"], false) << c.stamp;
    if (c.iso)
      EXPECT_EQ(j[0]["iso8601"], c.iso) << c.stamp;
    else
      EXPECT_FALSE(j[0].contains("iso8601")) << c.stamp;
  }
}

// Entries that do not read as a call are shown, marked, among those that do; a file of which no
// entry reads as one (some other file named by mistake) is refused.
TEST_F(LogTool, BadEntriesAreMarkedAndAFileWithNoCallIsNoCallLog) {
  std::string bad = entry("18-Aug-94 10:12:03", "2334567", "");
  bad[3] = '/';  // no stamp of ZIB's
  std::string wrong_number = entry("18-Aug-94 10:12:03", "23x4567", "");
  dir.write("zib.log", log.substr(0, 68) + bad + wrong_number);
  Result r = run(log_main, {path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "18-Aug-94 10:12:03  2334567  Karl Müller, Zürich\n"
            "18/Aug-94 10:12:03  2334567  (not a call entry)\n"
            "18-Aug-94 10:12:03  23x4567  (not a call entry)\n");
  EXPECT_NE(run(log_main, {"--csv", path()}).out.find(",23x4567,,,yes\r\n"), std::string::npos);

  for (const std::string& text :
       {std::string("# ZIB\n\nZIB is a memory-resident caller-identification ") + std::string(200, 'x'),
        std::string(10, 'x'), bad}) {
    dir.write("other.txt", text);
    Result no = run(log_main, {(dir.path / "other.txt").string()});
    EXPECT_EQ(no.status, 2);
    EXPECT_EQ(no.out, "");
    EXPECT_NE(no.err.find("other.txt is not a call log"), std::string::npos) << no.err;
  }
}

// ZIB appends while it runs: what the file holds at the moment of reading is what is shown, an
// entry half written among it.
TEST_F(LogTool, APartialLastEntryIsShownAsSuch) {
  // One whole entry and 40 bytes of the second. The cut falls in the blank name, so nothing
  // visible is lost and only the length tells that the entry is partial.
  dir.write("zib.log", log.substr(0, 68 + 40));
  Result r = run(log_main, {path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "18-Aug-94 10:12:03  2334567  Karl Müller, Zürich\n"
            "18-Aug-94 10:15:44  Unknown  (partial entry: 40 of 68 bytes)\n");
}

// An empty log, and one ZIB has not made yet in a folder that is there (its first call makes it),
// are no calls; any other path that is not there cannot be opened.
TEST_F(LogTool, AnEmptyLogAndOneThatIsNotThere) {
  const std::string header = "entry,date,time,iso8601,number,name,partial,not_a_call\r\n";
  dir.write("zib.log", "");
  EXPECT_EQ(run(log_main, {path()}).out, "no calls logged in " + path() + "\n");
  EXPECT_EQ(run(log_main, {"--csv", path()}).out, header);
  EXPECT_EQ(run(log_main, {"--json", path()}).out, "[]\n");

  std::filesystem::remove(path());
  for (const std::string& name : {path(), (dir.path / "ZIB.LOG").string()}) {
    Result yet = run(log_main, {name});
    EXPECT_EQ(yet.status, 0) << name;
    EXPECT_EQ(yet.out, "no calls logged yet (" + name + " is not there yet)\n");
    EXPECT_EQ(run(log_main, {"--csv", name}).out, header);
    EXPECT_EQ(run(log_main, {"--json", name}).out, "[]\n");
  }
  for (const std::string& name : {(dir.path / "none.log").string(), (dir.path / "no" / "zib.log").string()}) {
    Result missing = run(log_main, {name});
    EXPECT_EQ(missing.status, 2) << name;
    EXPECT_EQ(missing.err, "zib log: cannot open " + name + "\n");
  }
  EXPECT_EQ(run(log_main, {dir.path.string()}).status, 2) << "a folder is not a log";
  EXPECT_EQ(run(log_main, {"--csv", "--json", path()}).status, 2);
}

// --- The book

// The installer's book with records appended as the window appends them, then filled in; the
// second record is marked deleted.
std::string book_with(const std::vector<std::pair<char, std::string>>& records) {
  // The default book is 557 bytes: a 321-byte header, one 235-byte record and the trailing byte. A
  // book of n records is therefore 322 + 235 * n bytes, the sum the tests below use.
  std::string b(core::kDefaultBook.begin(), core::kDefaultBook.end());
  b.pop_back();  // the trailing byte: the next record's flag
  for (const auto& [flag, fields] : records) {
    std::string rec = flag + fields;
    // The flag and the four fields given take 1 + 124 bytes; blanks fill the remaining fields up
    // to the record length.
    rec.resize(235, ' ');
    b += rec;
  }
  b += ' ';
  // The installer's own record counts too: three records passed in make a count of 4.
  const auto n = static_cast<std::uint32_t>(1 + records.size());
  // The record count sits in header bytes 4 to 7, low byte first, so 4 is stored as 04 00 00 00.
  for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
  return b;
}

// PHONE 15, LAST 9, NAME 50, DESCR 50 ...
std::string fields(const std::string& phone, const std::string& last, const std::string& name,
                   const std::string& descr = "") {
  // A value longer than its field is cut without notice, so test data must fit its width.
  auto pad = [](std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
  };
  return pad(phone, 15) + pad(last, 9) + pad(name, 50) + pad(descr, 50);
}

class BookTool : public testing::Test {
 protected:
  test_support::TempDir dir{"zib-book"};
  std::string file(const std::string& name) const { return (dir.path / name).string(); }
  // With the installer's record as number 0 this book has 4 records, 1262 bytes. The names use
  // code page 437 bytes, among them signs beyond the accented letters.
  const std::string book = book_with({
      {' ', fields("2334567", "12.03.94", "Karl M\x81ller", "Caf\x82, \"am Markt\"")},
      {'*', fields("5551234", "", "Old number")},
      {' ', fields("7654321", "", "\x9B 5 \xE0 \xAB")},
  });
};

// Under the labels the window shows and the field names, every column whether any record fills it
// or not, so the columns stand in the same place for every book.
TEST_F(BookTool, ListShowsEveryRecordAndWhichAreDeleted) {
  dir.write("notebook.dbf", book);
  Result r = run(book_main, {"list", file("notebook.dbf")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "#           Phone    Date      Name                              Descr.            Addr.  Voice\n"
      "            PHONE    LAST      NAME                              DESCR             MEMO1  MEMO2  SEL  "
      "NN  RING\n"
      "0                                              Record not FOUND\n"
      "1           2334567  12.03.94  Karl Müller                       Café, \"am Markt\"\n"
      "2  deleted  5551234            Old number\n"
      "3           7654321            ¢ 5 α ½\n");
  // The installer's book alone: nothing deleted, most fields empty, the same columns.
  dir.write("fresh.dbf", std::string(core::kDefaultBook.begin(), core::kDefaultBook.end()));
  EXPECT_EQ(run(book_main, {"list", file("fresh.dbf")}).out,
            "#           Phone  Date  Name                              Descr.  Addr.  Voice\n"
            "            PHONE  LAST  NAME                              DESCR   MEMO1  MEMO2  SEL  NN  RING\n"
            "0                                        Record not FOUND\n");
}

TEST_F(BookTool, ExportThenImportGivesTheSameBytes) {
  dir.write("notebook.dbf", book);
  Result e = run(book_main, {"export", file("notebook.dbf"), "--output", file("book.csv")});
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(dir.read("book.csv").substr(0, 46), "deleted,PHONE,LAST,NAME,DESCR,MEMO1,MEMO2,SEL,");
  // The target starts with other contents, so equal bytes at the end prove that --replace dropped
  // them. The export carries record 0 and the deleted mark as well, hence 4 records in place of
  // the old.
  dir.write("copy.dbf", book_with({{' ', fields("1", "", "to be replaced")}}));
  Result i = run(book_main, {"import", file("book.csv"), file("copy.dbf"), "--replace"});
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(i.out, file("copy.dbf") + ": 4 records in place of the old, 4 in the book\n");
  EXPECT_EQ(dir.read("copy.dbf"), book);
}

TEST_F(BookTool, ImportAppendsQuotedCommaAndNonAsciiNames) {
  dir.write("notebook.dbf", book);
  dir.write("new.csv",
            "\xEF\xBB\xBFname,phone\r\n"
            "\"Dupont, Ren\xC3\xA9"
            "e\",4445566\r\n"
            "\"Say \"\"hi\"\" \xE2\x98\xBA\",\r\n"
            "\r\n"
            "  spaced  ,1\n");
  Result r = run(book_main, {"import", file("new.csv"), file("notebook.dbf")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file("notebook.dbf") + ": 3 records added, 7 in the book\n");
  EXPECT_EQ(r.err,
            "zib book: " + file("new.csv") +
                ": row 4: PHONE \"1\" is not seven digits; imported as it is, but a call is found by its "
                "seven digits\n")
      << "a PHONE not of seven digits is taken, with a word; an empty one without";
  const std::string b = dir.read("notebook.dbf");
  EXPECT_EQ(b.size(), 322u + 235 * 7);
  EXPECT_EQ(b.substr(8, 322 + 235 * 4 - 9), book.substr(8, book.size() - 9))
      << "the book before, but its count";
  EXPECT_EQ(b[4], 7);
  auto name = [&](std::size_t k) { return b.substr(322 + 235 * k + 24, 50); };
  auto phone = [&](std::size_t k) { return b.substr(322 + 235 * k, 15); };
  EXPECT_EQ(name(4),
            "Dupont, Ren\x82"
            "e" +
                std::string(50 - 13, ' '));
  EXPECT_EQ(phone(4), "4445566        ");
  EXPECT_EQ(name(5), "Say \"hi\" \x01" + std::string(50 - 10, ' '));
  EXPECT_EQ(name(6), "  spaced" + std::string(42, ' '));
  EXPECT_EQ(b[321 + 235 * 4], ' ') << "in use";
  EXPECT_EQ(b.back(), ' ') << "the trailing byte";
}

TEST_F(BookTool, ImportRefusesARowThatDoesNotFitAndLeavesTheBookAsItWas) {
  struct Case {
    const char* csv;
    const char* message;
  };
  const Case cases[] = {
      {"name\r\nfine\r\n\xE6\x97\xA5\xE6\x9C\xAC\r\n",
       "new.csv: row 3: NAME holds \"日\", which code page 437 lacks"},
      {"phone\r\n1234567890123456\r\n", "new.csv: row 2: PHONE is 16 characters, the field holds 15"},
      {"phone,name\r\n1,a\r\n2\r\n", "new.csv: row 3 has 1 field where the header names 2 columns"},
      {"name\r\na,b\r\n", "new.csv: row 2 has 2 fields where the header names 1 column"},
      {"phone,city\r\n", "new.csv: row 1: \"city\" is not a column of the book"},
      // Control bytes are shown escaped and a long word cut, never sent to the terminal as they are.
      {"phone,c\x1b[2Jity\r\n", "new.csv: row 1: \"c\\x1B[2Jity\" is not a column of the book"},
      {"name,\x7f\r\n", "new.csv: row 1: \"\\x7F\" is not a column of the book"},
      {"name,NAME\r\n", "new.csv: row 1: the column \"NAME\" comes twice"},
      {"deleted,name\r\nyes,x\r\n", "new.csv: row 2: deleted is \"yes\": give * or leave it empty"},
      {"name\r\n\"open quote\r\n", "new.csv: "},
      {"", "new.csv: no header row"},
  };
  // A file of nothing but NULs: its one cell named short and escaped.
  dir.write("notebook.dbf", book);
  dir.write("nul.csv", std::string(100, '\0'));
  Result nul = run(book_main, {"import", file("nul.csv"), file("notebook.dbf")});
  EXPECT_EQ(nul.status, 2);
  EXPECT_EQ(
      nul.err, "zib book: " + file("nul.csv") + ": row 1: \"" + [] {
        std::string x;
        for (int i = 0; i < 32; ++i) x += "\\x00";
        return x;
      }() + "...\" is not a column of the book\n");
  dir.write("notebook.dbf", book);
  for (const Case& c : cases) {
    dir.write("new.csv", c.csv);
    Result r = run(book_main, {"import", file("new.csv"), file("notebook.dbf")});
    EXPECT_EQ(r.status, 2) << c.csv;
    EXPECT_EQ(r.err.rfind("zib book: " + file(c.message), 0), 0u) << r.err;
    EXPECT_EQ(dir.read("notebook.dbf"), book) << c.csv;
  }
  dir.write("empty.csv", "name\r\n");
  Result r = run(book_main, {"import", file("empty.csv"), file("notebook.dbf"), "--replace"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("at least one record"), std::string::npos) << r.err;
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path) != std::filesystem::directory_iterator(), true);
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    EXPECT_NE(e.path().filename().string().front(), '.') << "a temporary file left behind";
}

TEST_F(BookTool, ABookThatIsNotOneIsRefused) {
  std::string other = book;
  // Field descriptors are 32 bytes each after the 32-byte header, with the length at byte 16: this
  // is the third, at offset 112. The message counts fields from 1, hence "field 3".
  other[32 + 32 * 2 + 16] = 40;  // NAME 40 long
  dir.write("other.dbf", other);
  // The header still announces 4 records, but the file now ends inside the last one.
  dir.write("cut.dbf", book.substr(0, book.size() - 100));
  dir.write("tiny.dbf", "dBASE");
  // The last name is never written, so a missing file is held to the same rule: status 2 and the
  // path in the message.
  for (const char* name : {"other.dbf", "cut.dbf", "tiny.dbf", "missing.dbf"}) {
    Result r = run(book_main, {"list", file(name)});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_NE(r.err.find(file(name)), std::string::npos) << r.err;
  }
  EXPECT_NE(run(book_main, {"list", file("other.dbf")}).err.find("field 3 is not NAME"), std::string::npos);
  EXPECT_EQ(run(book_main, {"remove", file("other.dbf")}).status, 2);
}

// A book that does not exist yet starts as the installer's, its "Record not FOUND" page first.
TEST_F(BookTool, ImportIntoANewBookStartsFromTheInstallersBook) {
  dir.write("new.csv", "PHONE,NAME\r\n2334567,Karl\r\n");
  ASSERT_EQ(run(book_main, {"import", file("new.csv"), file("fresh.dbf")}).status, 0);
  const std::string b = dir.read("fresh.dbf");
  // The first 556 bytes are the installer's book without its trailing byte, with the count raised
  // from 1 to 2. The new record's flag is byte 556, so its phone starts at 557, and the whole is
  // 322 + 235 * 2 = 792 bytes.
  EXPECT_EQ(b.substr(0, 556),
            std::string(core::kDefaultBook.begin(), core::kDefaultBook.end() - 1).replace(4, 1, "\x02"));
  EXPECT_EQ(b.substr(557, 7), "2334567");
  EXPECT_EQ(b.size(), 792u);
}

}  // namespace
}  // namespace zib::app::tools
