// The DOS handle functions on drive C:, as a program sees them.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/dos_fixture.h"

namespace zib::pc::testing {
namespace {

constexpr auto kFileNotFound = static_cast<std::uint16_t>(DosError::kFileNotFound);
constexpr auto kPathNotFound = static_cast<std::uint16_t>(DosError::kPathNotFound);
constexpr auto kTooMany = static_cast<std::uint16_t>(DosError::kTooManyOpenFiles);
constexpr auto kAccessDenied = static_cast<std::uint16_t>(DosError::kAccessDenied);
constexpr auto kInvalidHandle = static_cast<std::uint16_t>(DosError::kInvalidHandle);

TEST_F(DosTest, CreateReadSeekAndTruncate) {
  dir.write("data.bin", "0123456789");
  bool done = false;
  run([&](Machine& mm, Dos&, std::uint16_t psp) {
    DosCaller d(mm, psp);
    // Open, seek to the end: the size; a read at the end comes back short.
    auto h = d.open("C:\\DATA.BIN", 0);
    ASSERT_FALSE(h.carry());
    EXPECT_EQ(h.ax, 5) << "the first handle after the five standard devices";
    EXPECT_EQ(DosCaller::position(d.seek(h.ax, 2, 0)), 10u);
    EXPECT_EQ(DosCaller::position(d.seek(h.ax, 2, -3)), 7u);
    std::string got;
    auto r = d.read(h.ax, 8, &got);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(got, "789");
    EXPECT_EQ(d.read(h.ax, 8).ax, 0);
    EXPECT_EQ(DosCaller::position(d.seek(h.ax, 1, -9)), 1u);
    d.read(h.ax, 2, &got);
    EXPECT_EQ(got, "12");
    EXPECT_TRUE(d.write(h.ax, "x").carry()) << "opened for reading only";
    EXPECT_FALSE(d.close(h.ax).carry());
    auto again = d.close(h.ax);
    EXPECT_TRUE(again.carry());
    EXPECT_EQ(again.ax, kInvalidHandle);

    // A write of zero bytes cuts the file at the position.
    h = d.open("data.bin", 2);
    d.seek(h.ax, 0, 4);
    EXPECT_EQ(d.write(h.ax, "").ax, 0);
    EXPECT_EQ(DosCaller::position(d.seek(h.ax, 2, 0)), 4u);
    d.close(h.ax);

    // Create cuts an existing file to nothing.
    h = d.create("C:\\data.bin");
    ASSERT_FALSE(h.carry());
    EXPECT_EQ(DosCaller::position(d.seek(h.ax, 2, 0)), 0u);
    EXPECT_EQ(d.write(h.ax, "new").ax, 3);
    d.close(h.ax);

    auto missing = d.open("C:\\NOFILE.DAT");
    EXPECT_TRUE(missing.carry());
    EXPECT_EQ(missing.ax, kFileNotFound);
    EXPECT_EQ(d.open("C:\\NODIR\\FILE.DAT").ax, kPathNotFound);
    EXPECT_EQ(d.open("C:\\DATA.BIN", 3).ax, static_cast<std::uint16_t>(DosError::kInvalidAccessCode));
    EXPECT_FALSE(d.remove("C:\\DATA.BIN").carry());
    EXPECT_EQ(d.remove("C:\\DATA.BIN").ax, kFileNotFound);
    done = true;
  });
  EXPECT_TRUE(done);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "data.bin"));
}

// A scan (a few bytes from every record, as a lookup reads a book) is served by blocks read ahead
// of it: every read gives the file's bytes, also those a write of another handle has just changed
// in a block read ahead, and the short block at the end of the file.
TEST_F(DosTest, AScanReadsAheadAndSeesWhatAnotherHandleWrote) {
  std::string contents;
  for (int i = 0; i < 100'000; ++i) contents += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  dir.write("scan.bin", contents);
  bool done = false;
  run([&](Machine& mm, Dos&, std::uint16_t psp) {
    DosCaller d(mm, psp);
    auto reader = d.open("C:\\SCAN.BIN", 0).ax;
    auto writer = d.open("C:\\SCAN.BIN", 2).ax;
    std::uint32_t mismatches = 0;
    for (std::uint32_t pos = 0; pos < contents.size(); pos += 235) {
      if (pos == 235 * 40) {  // block 2: blocks up to 17 are read ahead by now
        for (std::uint32_t at : {5u * 4096 + 100, 9u * 4096 - 2, 17u * 4096 + 4000}) {
          d.seek(writer, 0, static_cast<std::int32_t>(at));
          d.write(writer, "#####");
          contents.replace(at, 5, "#####");
        }
      }
      std::string got;
      d.seek(reader, 0, static_cast<std::int32_t>(pos));
      d.read(reader, 15, &got);
      if (got != contents.substr(pos, 15)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    for (auto h : {reader, writer}) d.close(h);
    done = true;
  });
  EXPECT_TRUE(done);
}

// Reads go through a cache of the file's blocks shared by its handles: what one handle writes the
// other reads at once, across a block boundary, when the file grows and when it is cut, and a file
// changed on the host from outside is read afresh by a read a timer tick later or a new open.
TEST_F(DosTest, ReadsSeeEveryWriteAndAnOutsideChange) {
  std::string contents;
  for (int i = 0; i < 10000; ++i) contents += static_cast<char>('a' + i % 26);
  dir.write("big.bin", contents);
  const auto host = dir.path / "big.bin";
  bool done = false;
  run([&](Machine& mm, Dos&, std::uint16_t psp) {
    DosCaller d(mm, psp);
    auto writer = d.open("C:\\BIG.BIN", 2).ax;
    auto reader = d.open("C:\\BIG.BIN", 0).ax;
    auto read_at = [&](std::uint32_t pos, std::uint16_t n) {
      std::string got;
      d.seek(reader, 0, static_cast<std::int32_t>(pos));
      d.read(reader, n, &got);
      return got;
    };
    EXPECT_EQ(read_at(4090, 12), contents.substr(4090, 12));
    d.seek(writer, 0, 4094);
    d.write(writer, "WXYZ");  // across the first block boundary
    contents.replace(4094, 4, "WXYZ");
    EXPECT_EQ(read_at(4090, 12), contents.substr(4090, 12));
    d.seek(writer, 2, 0);
    d.write(writer, "tail");
    EXPECT_EQ(read_at(9996, 100), contents.substr(9996) + "tail");
    d.seek(writer, 0, 5000);
    d.write(writer, "");  // cut
    EXPECT_EQ(read_at(4990, 100), contents.substr(4990, 10));

    // Changed on the host: another size, then the same size with another time.
    EXPECT_EQ(read_at(0, 3), "abc");
    std::ofstream(host, std::ios::binary) << "outside";
    mm.cpu.spend(timer_ticks(1));
    EXPECT_EQ(read_at(0, 100), "outside") << "an open file is checked again by a read a tick later";
    auto other = d.open("C:\\BIG.BIN", 0).ax;
    std::string got;
    d.read(other, 100, &got);
    EXPECT_EQ(got, "outside");
    std::ofstream(host, std::ios::binary) << "OUTSIDE";
    std::filesystem::last_write_time(host, std::filesystem::last_write_time(host) + std::chrono::hours(1));
    auto fresh = d.open("C:\\BIG.BIN", 0).ax;
    d.read(fresh, 100, &got);
    EXPECT_EQ(got, "OUTSIDE");
    for (auto h : {writer, reader, other, fresh}) d.close(h);
    done = true;
  });
  EXPECT_TRUE(done);
}

TEST_F(DosTest, TheSixteenthOpenFindsNoFreeHandle) {
  dir.write("a.txt", "a");
  run([&](Machine& mm, Dos&, std::uint16_t psp) {
    DosCaller d(mm, psp);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(d.open("A.TXT", 0).ax, 5 + i);
    auto r = d.open("A.TXT", 0);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, kTooMany);
    EXPECT_EQ(d.create("B.TXT").ax, kTooMany);
    d.close(9);
    EXPECT_EQ(d.open("A.TXT", 0).ax, 9) << "the freed slot is the next handle";
  });
}

TEST_F(DosTest, NamesMapCaseInsensitivelyAndNewFilesAreLowerCase) {
  dir.write("Zib/NoteBook.DBF", "book");
  run([&](Machine& mm, Dos&, std::uint16_t psp) {
    DosCaller d(mm, psp);
    std::string got;
    auto h = d.open("c:/zib\\NOTEBOOK.dbf", 0);
    ASSERT_FALSE(h.carry());
    d.read(h.ax, 10, &got);
    EXPECT_EQ(got, "book");
    d.close(h.ax);
    d.close(d.create("C:\\ZIB\\ZIB.LOG").ax);
    d.close(d.create("C:\\LONGFILENAME.TEXT").ax);  // cut to 8.3 as DOS does
  });
  EXPECT_TRUE(std::filesystem::exists(dir.path / "Zib" / "zib.log"));
  EXPECT_TRUE(std::filesystem::exists(dir.path / "longfile.tex"));
}

TEST_F(DosTest, PathsThatLeaveTheDriveAreRefused) {
  TempDir outside;
  outside.write("secret.txt", "secret");
  std::filesystem::create_directory_symlink(outside.path, dir.path / "out");
  std::filesystem::create_symlink(outside.path / "secret.txt", dir.path / "link.txt");
  const std::string outside_abs = outside.path.string() + "/secret.txt";
  run([&](Machine& mm, Dos&, std::uint16_t psp) {
    DosCaller d(mm, psp);
    for (std::string path : {std::string("..\\secret.txt"), std::string("C:\\..\\SECRET.TXT"),
                             std::string("\\ZIB\\..\\..\\SECRET.TXT"), std::string("OUT\\SECRET.TXT"),
                             std::string("LINK.TXT"), std::string("D:\\SECRET.TXT"), outside_abs,
                             std::string("C:\\\\SECRET.TXT"), std::string("A.B.C")}) {
      auto r = d.open(path, 0);
      EXPECT_TRUE(r.carry()) << path;
      EXPECT_EQ(r.ax, kPathNotFound) << path;
      EXPECT_EQ(d.create(path).ax, kPathNotFound) << path;
    }
  });
  EXPECT_EQ(outside.read("secret.txt"), "secret");
}

TEST_F(DosTest, FaultModes) {
  dir.write("a.txt", "abc");
  run([&](Machine& mm, Dos& dd, std::uint16_t psp) {
    DosCaller d(mm, psp);
    auto h = d.open("A.TXT");
    dd.drive().faults().read_error = true;
    auto r = d.read(h.ax, 3);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, static_cast<std::uint16_t>(DosError::kReadFault));
    dd.drive().faults().read_error = false;

    // A write fault leaves the file as it was, also for a write of nothing, which would cut it.
    dd.drive().faults().write_error = true;
    r = d.write(h.ax, "xyz");
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, static_cast<std::uint16_t>(DosError::kWriteFault));
    d.seek(h.ax, 1, 0);
    EXPECT_TRUE(d.write(h.ax, "").carry());
    dd.drive().faults().write_error = false;

    // Disk full: the write comes back short, without an error; overwriting needs no space.
    dd.drive().faults().free_bytes = 2;
    d.seek(h.ax, 2, 0);
    r = d.write(h.ax, "defg");
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 2);
    EXPECT_EQ(d.write(h.ax, "h").ax, 0);
    d.seek(h.ax, 0, 0);
    EXPECT_EQ(d.write(h.ax, "XY").ax, 2);
    d.close(h.ax);
    EXPECT_FALSE(d.remove("A.TXT").carry());
    EXPECT_EQ(dd.drive().faults().free_bytes, 5u) << "a deleted file gives its space back";

    dd.drive().faults().read_only_directories = true;
    EXPECT_EQ(d.create("NEW.TXT").ax, kAccessDenied);
    dd.drive().faults().read_only_directories = false;

    // A write-protected disk: a file still opens for reading and writing and reads, but nothing
    // is written, made or deleted.
    d.close(d.create("B.TXT").ax);
    dd.drive().faults().write_protected = true;
    constexpr auto kWriteProtect = static_cast<std::uint16_t>(DosError::kWriteProtect);
    h = d.open("B.TXT", 2);
    ASSERT_FALSE(h.carry());
    EXPECT_EQ(d.read(h.ax, 3).ax, 0);
    EXPECT_EQ(d.write(h.ax, "xyz").ax, kWriteProtect);
    EXPECT_EQ(d.write(h.ax, "").ax, kWriteProtect);
    d.close(h.ax);
    EXPECT_EQ(d.create("NEW.TXT").ax, kWriteProtect);
    EXPECT_EQ(d.remove("B.TXT").ax, kWriteProtect);
  });
  EXPECT_FALSE(std::filesystem::exists(dir.path / "new.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir.path / "b.txt"));
}

// A tool on the host that writes a new file beside an open one and renames it into place (zib
// book import): the handle takes the new file at its next write or seek from the end, and at a read
// once a timer tick has passed, keeping its position. The new file is told by its identity, even
// with the old one's size and times. Before, the handle went on writing the old, unlinked file,
// and what was written never reached the file of that name. A symbolic link put there is not
// followed.
TEST_F(DosTest, AFileRenamedIntoAnOpenFilesPlaceIsTakenByTheHandle) {
  namespace fs = std::filesystem;
  dir.write("book.dbf", "old book!");
  const fs::path host = dir.path / "book.dbf";
  auto put_in_place = [&](const std::string& bytes) {
    auto when = fs::last_write_time(host);
    dir.write(".book.new", bytes);
    fs::last_write_time(dir.path / ".book.new", when);
    fs::rename(dir.path / ".book.new", host);
  };
  bool done = false;
  run([&](Machine& mm, Dos&, std::uint16_t psp) {
    DosCaller d(mm, psp);
    auto h = d.open("C:\\BOOK.DBF", 2).ax;
    auto r = d.open("C:\\BOOK.DBF", 0).ax;
    d.seek(h, 0, 4);
    put_in_place("new book!");
    EXPECT_EQ(d.write(h, "BOOK").ax, 4) << "written at the position the handle had";
    put_in_place("a longer new book");
    EXPECT_EQ(DosCaller::position(d.seek(h, 2, 0)), 17u) << "the size of the file there now";
    std::string got;
    mm.cpu.spend(timer_ticks(1));
    d.seek(r, 0, 0);
    d.read(r, 100, &got);
    EXPECT_EQ(got, "a longer new book") << "a read a tick later";
    fs::rename(host, dir.path / "kept.dbf");
    fs::create_symlink(dir.path / "kept.dbf", host);
    d.seek(h, 0, 0);
    EXPECT_EQ(d.write(h, "A").ax, 1);
    d.close(h);
    d.close(r);
    done = true;
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(dir.read("kept.dbf"), "A longer new book") << "the link was not taken for the file";
}

}  // namespace
}  // namespace zib::pc::testing
