#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "zib/core/command_line.h"
#include "zib/core/program_paths.h"

namespace zib::core {
namespace {

constexpr std::uint16_t kPsp = 0x1000;
constexpr std::uint16_t kEnv = 0x0F00;

void put_tail(pc::Memory& mem, std::string_view tail) {
  mem.write8(kPsp, psp::kTailLength, static_cast<std::uint8_t>(tail.size()));
  for (std::size_t i = 0; i < tail.size(); ++i)
    mem.write8(kPsp, static_cast<std::uint16_t>(psp::kTail + i), static_cast<std::uint8_t>(tail[i]));
  mem.write8(kPsp, static_cast<std::uint16_t>(psp::kTail + tail.size()), 0x0D);
}

TEST(CommandTail, IsSearchedNotParsed) {
  struct Case {
    std::string_view tail;
    CommandChoice expected;
  };
  const Case cases[] = {
      {"", {Command::install, 1}},    {" 2", {Command::install, 2}},
      {" 42", {Command::install, 2}},  // 2 is looked for before 4
      {" 31", {Command::install, 1}},  // and 1 before 3, wherever it stands
      {" 4", {Command::install, 4}},  {" 5", {Command::usage, 0}},
      {" COM", {Command::usage, 0}},  {" ", {Command::usage, 0}},
      {" s", {Command::setup, 0}},    {" S", {Command::setup, 0}},
      {" 2s", {Command::setup, 0}},  // the letter wins over a digit
  };
  for (const auto& c : cases) {
    pc::Memory mem;
    put_tail(mem, c.tail);
    EXPECT_EQ(search_command_tail(mem, kPsp), c.expected) << "tail \"" << c.tail << "\"";
  }
}

// DOS gives at most 126 characters, the 0Dh after them in the last byte of the PSP: a length byte
// that says more is not believed beyond that, so the byte where the 0Dh belongs is never searched.
TEST(CommandTail, IsReadNoFurtherThanDosCanWriteIt) {
  pc::Memory mem;
  put_tail(mem, std::string(psp::kTailMax, 'x'));
  EXPECT_EQ(search_command_tail(mem, kPsp), (CommandChoice{Command::usage, 0}));
  mem.write8(kPsp, psp::kTailLength, 0xFF);
  mem.write8(kPsp, static_cast<std::uint16_t>(psp::kTail + psp::kTailMax), '2');
  EXPECT_EQ(search_command_tail(mem, kPsp), (CommandChoice{Command::usage, 0}));
}

// The environment as DOS builds it: strings, a second NUL, the count word, the program's path.
void put_environment(pc::Memory& mem, std::string_view program) {
  std::string block = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "PATH=C:\\ZIB" + '\0' + '\0' + '\x01' +
                      '\0' + std::string(program) + '\0';
  for (std::size_t i = 0; i < block.size(); ++i)
    mem.write8(kEnv, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(block[i]));
}

TEST(ProgramPaths, FilesGoIntoTheProgramsDirectory) {
  pc::Memory mem;
  put_environment(mem, "C:\\TOOLS\\ZIB.EXE");
  auto dir = find_program_directory(mem, kEnv);
  ASSERT_EQ(dir.result, DirectoryResult::found);
  write_paths(mem, kPsp, dir);
  EXPECT_EQ(mem.read_asciiz(kPsp, kLogPath), "C:\\TOOLS\\zib.log");
  EXPECT_EQ(mem.read_asciiz(kPsp, kNotebookPath), "C:\\TOOLS\\notebook.dbf");
  EXPECT_EQ(mem.read_asciiz(kPsp, kConfigPath), "C:\\TOOLS\\config.zib");
  EXPECT_EQ(mem.read_asciiz(kPsp, kScreenPath), "C:\\TOOLS\\tempor.tmp");
}

TEST(ProgramPaths, DirectoryEndsAtTheBackslashBeforeTheFirstDot) {
  pc::Memory mem;
  put_environment(mem, "D:\\A.B\\ZIB.EXE");
  auto dir = find_program_directory(mem, kEnv);
  ASSERT_EQ(dir.result, DirectoryResult::found);
  write_paths(mem, kPsp, dir);
  EXPECT_EQ(mem.read_asciiz(kPsp, kNotebookPath), "D:\\notebook.dbf");
}

TEST(ProgramPaths, LongestDirectoryFillsTheSlotsExactly) {
  pc::Memory mem;
  for (int i = 0; i < 256; ++i) mem.write8(kPsp, static_cast<std::uint16_t>(i), 0xEE);
  put_environment(mem, "C:\\ABCDEFGH\\IJKLMN\\ZIB.EXE");  // 19 characters of directory
  auto dir = find_program_directory(mem, kEnv);
  ASSERT_EQ(dir.result, DirectoryResult::found);
  EXPECT_EQ(dir.length, 19);
  write_paths(mem, kPsp, dir);
  EXPECT_EQ(mem.read_asciiz(kPsp, kNotebookPath), "C:\\ABCDEFGH\\IJKLMN\\notebook.dbf");
  EXPECT_EQ(mem.read8(kPsp, kNotebookPath + kPathSlot - 1), 0);  // its NUL is the slot's last byte
  EXPECT_EQ(mem.read_asciiz(kPsp, kConfigPath), "C:\\ABCDEFGH\\IJKLMN\\config.zib");
  EXPECT_EQ(mem.read8(kPsp, kScreenPath + kPathSlot), 0xEE);  // nothing behind the last slot
}

TEST(ProgramPaths, UnusableDirectoriesAreReported) {
  struct Case {
    std::string_view program;
    DirectoryResult expected;
  };
  const Case cases[] = {
      {"C:\\ABCDEFGH\\IJKLMNO\\ZIB.EXE", DirectoryResult::too_long},  // 20 characters
      {"C:\\TOOLS\\ZIB", DirectoryResult::not_found},                 // no dot
      {"ZIB.EXE", DirectoryResult::not_found},                        // no backslash before the dot
      {"C:ZIB.EXE", DirectoryResult::not_found},
  };
  for (const auto& c : cases) {
    pc::Memory mem;
    put_environment(mem, c.program);
    EXPECT_EQ(find_program_directory(mem, kEnv).result, c.expected) << c.program;
  }
}

TEST(ProgramPaths, EnvironmentWithoutEndGivesNoDirectory) {
  pc::Memory mem;
  for (std::uint32_t i = 0; i < 0x10000; ++i) mem.write8(kEnv, static_cast<std::uint16_t>(i), 'A');
  EXPECT_EQ(find_program_directory(mem, kEnv).result, DirectoryResult::not_found);
}

}  // namespace
}  // namespace zib::core
