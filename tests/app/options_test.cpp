#include "app/terminal/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/drive.h"
#include "support/temp_dir.h"

namespace zib::app {
namespace {

ParsedOptions parse(std::vector<std::string_view> args) {
  return parse_options(args);
}

TEST(Options, EveryOptionInBothSpellings) {
  auto r = parse({"--drive", "/tmp/c", "--port=3", "--machine", "XT", "--mono", "--date=2001-02-28", "--time",
                  "23:59:30", "--speed", "2.5", "--picture", "s.png", "--trace=t.vcd", "--sound", "a.wav",
                  "--line-sound=l.wav", "--adapter", "ideal"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.drive, "/tmp/c");
  EXPECT_EQ(r.options.port, 3);
  EXPECT_EQ(r.options.machine_class, pc::MachineClass::XT);
  EXPECT_TRUE(r.options.monochrome);
  EXPECT_EQ(r.options.date, (BootDate{2001, 2, 28}));
  EXPECT_EQ(r.options.time_seconds, 23u * 3600 + 59 * 60 + 30);
  EXPECT_EQ(r.options.speed, 2.5);
  EXPECT_EQ(r.options.picture, "s.png");
  EXPECT_EQ(r.options.trace, "t.vcd");
  EXPECT_EQ(r.options.sound, "a.wav");
  EXPECT_EQ(r.options.line_sound, "l.wav");
  EXPECT_EQ(r.options.adapter, phone::AdapterKind::ideal);
  EXPECT_EQ(parse({"--adapter=rs232"}).options.adapter, phone::AdapterKind::rs232);

  auto d = parse({});
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.options.port, 1);
  EXPECT_EQ(d.options.adapter, phone::AdapterKind::rs232);
  EXPECT_FALSE(d.options.date.has_value());
  EXPECT_TRUE(parse({"--help"}).options.help);
}

TEST(Options, BadValuesAreRefusedWithAMessage) {
  const std::vector<std::vector<std::string_view>> bad = {
      {"--port", "5"},        {"--port", "x"},          {"--port"},
      {"--machine", "386"},   {"--date", "2100-01-01"}, {"--date", "1993-02-29"},
      {"--date", "1994-1-1"}, {"--time", "24:00"},      {"--time", "12:60"},
      {"--speed", "0"},       {"--speed", "1e9"},       {"--speed", "fast"},
      {"--mono=yes"},         {"--frobnicate"},         {"extra"},
      {"--drive", ""},        {"--adapter", "analog"},  {"--adapter"},
  };
  for (const auto& args : bad) {
    auto r = parse(args);
    EXPECT_NE(r.error, "") << args[0];
  }
  EXPECT_EQ(parse({"--date", "1996-02-29"}).error, "");  // a leap day
  EXPECT_EQ(parse({"--adapter", "analog"}).error, "bad --adapter 'analog': expected rs232 or ideal");
}

// --help names the adapter's choices and which one is the default.
TEST(Options, HelpNamesTheAdaptersAndTheDefault) {
  const std::string help = usage_text();
  for (const char* t : {"--adapter A", "(default rs232)", "rs232  amplified", "ideal  the line audio sliced"})
    EXPECT_NE(help.find(t), std::string::npos) << t;
}

// --help as zib has always printed it, byte for byte: its options, the panel's keys, the other
// commands.
TEST(Options, HelpIsTheRecordedText) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "golden" / "zib_help.txt",
                   std::ios::binary);
  const std::string recorded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(usage_text(), recorded);
}

TEST(Options, DefaultDriveFollowsTheDataDirectoryConvention) {
  EXPECT_EQ(default_drive("/x/data", "/home/u"), "/x/data/zib");
  EXPECT_EQ(default_drive("relative", "/home/u"), "/home/u/.local/share/zib");
  EXPECT_EQ(default_drive("", "/home/u"), "/home/u/.local/share/zib");
  EXPECT_EQ(default_drive(nullptr, nullptr), "");
}

class DriveTest : public testing::Test {
 protected:
  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  test_support::TempDir dir_{"zib-drive"};
  const std::filesystem::path root_ = dir_.path;
};

TEST_F(DriveTest, FirstStartSetsUpTheProgramDirectoryAndAutoexec) {
  auto c = root_ / "deep" / "c";
  ASSERT_EQ(prepare_drive(c, true, 2), "");
  EXPECT_TRUE(std::filesystem::is_directory(c / "zib"));
  EXPECT_EQ(slurp(c / "autoexec.bat"), "CD \\ZIB\r\nZIB 2\r\n");
  EXPECT_EQ(read_autoexec(c), (std::vector<std::string>{"CD \\ZIB", "ZIB 2"}));

  // A drive in use is the user's: nothing is added or rewritten.
  std::filesystem::remove_all(c / "zib");
  std::ofstream(c / "autoexec.bat") << "VER\r\n";
  ASSERT_EQ(prepare_drive(c, true, 1), "");
  EXPECT_FALSE(std::filesystem::exists(c / "zib"));
  EXPECT_EQ(slurp(c / "autoexec.bat"), "VER\r\n");

  // The prompt gets its lines whatever case the name has, without blank lines or the Ctrl+Z mark.
  std::filesystem::remove(c / "autoexec.bat");
  std::ofstream(c / "AUTOEXEC.BAT", std::ios::binary) << "VER\r\n\r\nDIR\r\n\x1a";
  EXPECT_EQ(read_autoexec(c), (std::vector<std::string>{"VER", "DIR"}));
  std::filesystem::remove(c / "AUTOEXEC.BAT");
  EXPECT_TRUE(read_autoexec(c).empty());
}

TEST_F(DriveTest, AGivenDirectoryMustExistAndBeADirectory) {
  EXPECT_NE(prepare_drive(root_ / "missing", false, 1), "");
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
  std::filesystem::create_directories(root_);
  std::ofstream(root_ / "file") << "x";
  EXPECT_NE(prepare_drive(root_ / "file", true, 1), "");
  // An empty directory made for the purpose is a first start.
  std::filesystem::create_directories(root_ / "empty");
  EXPECT_EQ(prepare_drive(root_ / "empty", false, 1), "");
  EXPECT_EQ(slurp(root_ / "empty" / "autoexec.bat"), "CD \\ZIB\r\nZIB 1\r\n");
}

// A folder with other things in it is a drive only when it has an AUTOEXEC.BAT file or a ZIB
// folder, in any case; any other is refused, saying what --drive takes, and nothing is written.
TEST_F(DriveTest, AFolderOfOtherFilesIsRefusedAndLeftAsItWas) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::vector<std::string> files, folders;
    bool drive;
  };
  const Case cases[] = {
      {"notes only", {"notes.txt"}, {}, false},
      {"a file named zib, no folder", {"zib"}, {}, false},
      {"a folder named autoexec.bat, no file", {}, {"autoexec.bat"}, false},
      {"an AUTOEXEC.BAT", {"notes.txt", "AUTOEXEC.BAT"}, {}, true},
      {"an autoexec.bat in another case", {"Autoexec.Bat"}, {}, true},
      {"a ZIB folder", {"notes.txt"}, {"Zib"}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path d = root_ / std::to_string(n++);
    fs::create_directories(d);
    for (const auto& f : c.files) std::ofstream(d / f) << "x";
    for (const auto& f : c.folders) fs::create_directories(d / f);
    const std::string e = prepare_drive(d, false, 1);
    const auto entries = std::distance(fs::directory_iterator(d), fs::directory_iterator{});
    EXPECT_EQ(static_cast<std::size_t>(entries), c.files.size() + c.folders.size())
        << c.what << ": nothing added";
    if (c.drive) {
      EXPECT_EQ(e, "") << c.what;
    } else {
      EXPECT_NE(e.find(d.string() + " holds other files and is no ZIB drive"), std::string::npos) << e;
      EXPECT_NE(e.find("--drive takes an empty folder"), std::string::npos) << e;
    }
  }
}

}  // namespace
}  // namespace zib::app
