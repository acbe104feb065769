// The colour setup, `ZIB S`: its keys as a pure step, and the whole program started from DOS, with
// keys typed on the keyboard, the screen read from video memory and config.zib from the drive.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "support/temp_dir.h"
#include "zib/core/resident_image.h"
#include "zib/program/installer.h"
#include "zib/setup/colour_setup.h"
#include "zib/window/screen.h"

namespace zib::setup {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
namespace key = window::key;

// --- The keys, one step at a time

struct KeyCase {
  const char* what;
  std::uint8_t colour;                  // the Text colour before the keys
  std::vector<std::uint16_t> keys;      // INT 16h codes
  std::uint8_t expect_colour;           // the Text colour after them
  std::uint8_t expect_item;             // setup_item after them
  std::uint8_t expect_background;       // setup_background after them
  std::vector<SetupStep> expect_steps;  // what each key gave
};

TEST(SetupKeys, ChangeTheSelectedNibbleItemAndRow) {
  constexpr auto R = SetupStep::redraw, I = SetupStep::ignored, L = SetupStep::leave;
  const KeyCase cases[] = {
      {"Right wraps the foreground from 15 to 0, Left brings it back",
       0x1F,
       {key::kRight, key::kLeft},
       0x1F,
       0,
       kForeground,
       {R, R}},
      {"Right alone", 0x1F, {key::kRight}, 0x10, 0, kForeground, {R}},
      {"background: Left on 1Fh", 0x1F, {key::kUp, key::kLeft}, 0x0F, 0, kBackground, {R, R}},
      {"background: Left again wraps from 0 to 15",
       0x1F,
       {key::kUp, key::kLeft, key::kLeft},
       0xFF,
       0,
       kBackground,
       {R, R, R}},
      {"Up and Down both swap the row",
       0x1F,
       {key::kUp, key::kDown, key::kDown},
       0x1F,
       0,
       kBackground,
       {R, R, R}},
      {"Tab five times is the Text colour again",
       0x1F,
       {key::kTab, key::kTab, key::kTab, key::kTab, key::kTab},
       0x1F,
       0,
       kForeground,
       {R, R, R, R, R}},
      {"Shift+Tab, keypad digits with NumLock and others are ignored",
       0x1F,
       {0x0F00, 0x4838, 0x5032, 0x4B34, 0x4D36, key::kEnter, 0x3B00, 0x4DE0},
       0x1F,
       0,
       kForeground,
       {I, I, I, I, I, I, I, I}},
      {"Esc is known by its character", 0x1F, {key::kEsc, 0x1A1B}, 0x1F, 0, kForeground, {L, L}},
  };
  for (const auto& c : cases) {
    ColourSetup setup;
    core::Settings colours;
    colours.colour_text = c.colour;
    std::vector<SetupStep> steps;
    for (auto k : c.keys) steps.push_back(setup_key(setup, colours, k));
    EXPECT_EQ(colours.colour_text, c.expect_colour) << c.what;
    EXPECT_EQ(setup.setup_item, c.expect_item) << c.what;
    EXPECT_EQ(setup.setup_background, c.expect_background) << c.what;
    EXPECT_EQ(steps, c.expect_steps) << c.what;
    EXPECT_EQ(colours.colour_menu, 0x1E) << c.what << ": the other colours stay";
  }
}

TEST(SetupKeys, EachItemChangesItsOwnSettingsByte) {
  ColourSetup setup;
  core::Settings colours;
  for (int item = 0; item < 5; ++item) {
    setup_key(setup, colours, key::kRight);
    setup_key(setup, colours, key::kTab);
  }
  EXPECT_EQ(colours.colour_text, 0x10);
  EXPECT_EQ(colours.colour_menu, 0x1F);
  EXPECT_EQ(colours.colour_cursor, 0x31);
  EXPECT_EQ(colours.colour_border, 0x10);
  EXPECT_EQ(colours.colour_help, 0x10);
  EXPECT_EQ(colours.option_flags, core::Settings{}.option_flags);
}

// --- The screen, written out from the drawing list on its own, as the test's second table.

struct Screen {
  std::array<pc::Cell, 80 * 25> cells{};
  void put(int r, int c, std::uint8_t ch, std::uint8_t a) {
    cells[static_cast<std::size_t>(r * 80 + c)] = {ch, a};
  }
  void text(int r, int c, std::string_view s, std::uint8_t a) {
    for (char ch : s) put(r, c++, static_cast<std::uint8_t>(ch), a);
  }
};

struct Colours {
  std::uint8_t text = 0x1F, menu = 0x1E, cursor = 0x30, border = 0x1F, help = 0x1F;
  std::uint8_t of(int item) const { return std::array{text, menu, cursor, border, help}[item]; }
};

Screen expected_screen(const Colours& k, int item = 0, bool background = false) {
  Screen s;
  for (int r = 0; r <= 23; ++r)
    for (int c = 0; c < 80; ++c) s.put(r, c, ' ', k.border);
  for (int r : {0, 24, 7, 22, 20})
    for (int c = 0; c <= 78; ++c) s.put(r, c, 0xC4, k.border);
  for (int r = 1; r <= 23; ++r) {
    s.put(r, 0, 0xB3, k.border);
    s.put(r, 79, 0xB3, k.border);
  }
  for (int r = 1; r <= 6; ++r) s.put(r, 60, 0xB3, k.border);
  s.put(0, 0, 0xDA, k.border);
  s.put(0, 79, 0xBF, k.border);
  s.put(24, 0, 0xC0, k.border);
  s.put(24, 79, 0xD9, k.border);
  s.text(0, 62, "v0.04", k.menu);
  const char* left[] = {"Phone :", "Date  :", "Name  :", "Descr.:", "Addr. :", "Voice :"};
  const char* right[] = {
      "Sound     :", "Filter    :", "Show Wind.:", "Autolift  :", "Retr. Dial:", "Ring count:"};
  for (int i = 0; i < 6; ++i) {
    s.text(1 + i, 2, left[i], k.menu);
    s.text(1 + i, 62, right[i], k.menu);
  }
  s.text(21, 2, "Number:", k.menu);
  const std::string sample = "Normal Text Normal Text Normal Text Normal Text";
  for (int r = 1; r <= 6; ++r) s.text(r, 74, "OFF", k.text);
  for (int r = 8; r <= 17; ++r) s.text(r, 2, sample, k.text);
  for (int r = 1; r <= 6; ++r) s.text(r, 9, sample, k.text);
  s.text(10, 2, "Cursor Text Cursor Text Cursor Text Cursor Text", k.cursor);
  s.text(23, 2, "Add PgUp/Dn-Next", k.help);

  for (int c = 40; c <= 68; ++c) {
    s.put(4, c, 0xCD, 0x07);
    s.put(14, c, 0xCD, 0x07);
  }
  for (int r = 4; r <= 13; ++r) {
    s.put(r, 40, 0xBA, 0x07);
    s.put(r, 69, 0xBA, 0x07);
  }
  s.put(4, 40, 0xC9, 0x07);
  s.put(4, 69, 0xBB, 0x07);
  s.put(14, 40, 0xC8, 0x07);
  s.put(14, 69, 0xBC, 0x07);
  s.text(4, 50, "Color setup", 0x07);
  for (int r = 5; r <= 13; ++r)
    for (int c = 41; c <= 68; ++c) s.put(r, c, ' ', 0x07);
  const std::uint8_t colour = k.of(item);
  s.put(7, 51 + (colour & 0x0F), 0x19, 0x07);
  s.put(10, 51 + (colour >> 4), 0x18, 0x07);
  const char* names[] = {" <Text>", " <Menu>", "<Cursor>", "<Border>", " <Help>"};
  s.text(6, 51, names[item], 0x07);
  s.text(6, 42, "Item    :", 0x07);
  s.text(11, 42, "<TAB> -Change item", 0x07);
  s.text(12, 42, "<\x18\x19\x1A\x1B>-Change color", 0x07);
  s.text(13, 42, "<ESC> -Save and exit", 0x07);
  s.text(background ? 9 : 8, 67, "<", 0x07);
  s.text(8, 42, "F.Ground:", 0x07);
  s.text(9, 42, "B.Ground:", 0x07);
  for (int i = 0; i < 16; ++i) {
    s.put(8, 51 + i, 0x08, static_cast<std::uint8_t>(0x70 + i));
    s.put(9, 51 + i, 0x07, static_cast<std::uint8_t>(16 * i + 0x0F));
  }
  return s;
}

// --- ZIB started as `ZIB S` from a directory of drive C:, with keys typed at it.

class SetupRun {
 public:
  explicit SetupRun(pc::MachineConfig cfg = {}) : m(cfg), dos(m, {drive.path}) {
    fs::create_directories(drive.path / "zib");
    fs::create_directories(drive.path / "work");
    dos.register_program(
        {"ZIB", "C:\\ZIB\\ZIB.EXE", core::image::kProgramParagraphs,
         [](pc::Machine& mm, pc::Dos&, std::uint16_t psp) { program::zib_program(mm.cpu, psp); }});
    dos.install_images();
  }
  ~SetupRun() { m.stop(); }

  // Runs ZIB S from the DOS directory `cwd` and lets it start.
  void start(std::string_view cwd = "\\ZIB") {
    EXPECT_EQ(dos.drive().change_directory(cwd), pc::DosError::kNone);
    m.start([this] {
      dos.run_shell([this](pc::Machine&, pc::Dos&, std::uint16_t) {
        result = dos.exec("C:\\ZIB\\ZIB.EXE", " S");
        ended = true;
      });
    });
    m.run_for(pc::milliseconds(500));
  }
  void keys(std::initializer_list<pc::KeyStroke> strokes) {
    pc::Ticks t = m.now();
    for (auto k : strokes) t = m.keyboard.type_at(t, k);
    m.run_until(t + pc::milliseconds(100));
  }
  void esc() { keys({{pc::scan::kEsc}}); }

  Screen screen() const {
    Screen s;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) s.put(r, c, m.video.cell(r, c).ch, m.video.cell(r, c).attr);
    return s;
  }
  fs::path file(std::string_view dir) const { return drive.path / dir / "config.zib"; }
  Bytes config(std::string_view dir = "zib") const {
    std::ifstream in(file(dir), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void put_config(const Bytes& b, std::string_view dir = "zib") const {
    std::ofstream(file(dir), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Back at the prompt's video state: the BIOS text mode, blinking on, the cursor shown.
  bool display_given_back() const {
    return m.video.blink_enabled() && m.video.cursor_visible() && m.video.display_enabled();
  }

  test_support::TempDir drive{"zib-setup"};
  pc::Machine m;
  pc::Dos dos;
  pc::Dos::ExecResult result;
  bool ended = false;
};

// The first cell that differs, for a readable failure.
std::string first_difference(const Screen& got, const Screen& want) {
  for (int i = 0; i < 80 * 25; ++i) {
    auto g = got.cells[static_cast<std::size_t>(i)], w = want.cells[static_cast<std::size_t>(i)];
    if (g != w) {
      char b[96];
      std::snprintf(b, sizeof b, "row %d col %d: %02X/%02X, want %02X/%02X", i / 80, i % 80, g.ch, g.attr,
                    w.ch, w.attr);
      return b;
    }
  }
  return "";
}

const Bytes kBuiltIn{0x1F, 0x1E, 0x30, 0x1F, 0x1F, 0x0F, 0x01, 0x02};

TEST(ColourSetup, WithoutASettingsFileCreatesOneAndSavesTheBuiltInSettings) {
  SetupRun z;
  z.start();
  ASSERT_FALSE(z.ended);
  EXPECT_TRUE(fs::exists(z.file("zib")));
  EXPECT_EQ(z.config(), Bytes{}) << "created empty at once";
  EXPECT_EQ(first_difference(z.screen(), expected_screen({})), "");
  EXPECT_FALSE(z.m.video.blink_enabled());
  EXPECT_FALSE(z.m.video.cursor_visible());
  EXPECT_TRUE(z.m.video.display_enabled());

  z.esc();
  ASSERT_TRUE(z.ended);
  EXPECT_EQ(z.result.ending, pc::Dos::Ending::kNormal);
  EXPECT_EQ(z.result.return_code, program::kExitSetup);
  EXPECT_EQ(z.config(), kBuiltIn);
  EXPECT_TRUE(z.display_given_back());
  EXPECT_EQ(z.m.video.cell(8, 2), (pc::Cell{0x20, 0x07})) << "mode 3 clears the screen";
  EXPECT_FALSE(fs::exists(z.drive.path / "zib" / "notebook.dbf")) << "nothing of the installation runs";
}

TEST(ColourSetup, KeysRedrawWithTheNewColoursAndEscWritesThemOverTheFile) {
  SetupRun z;
  z.put_config({0x71, 0x72, 0x73, 0x74, 0x75, 0xA5, 0x07, 0x09});
  z.start();
  Colours k{0x71, 0x72, 0x73, 0x74, 0x75};
  EXPECT_EQ(first_difference(z.screen(), expected_screen(k)), "");

  z.keys({{pc::scan::kRight}, {pc::scan::kRight}});  // Text: foreground 1 to 3
  k.text = 0x73;
  EXPECT_EQ(first_difference(z.screen(), expected_screen(k)), "");

  z.keys({{pc::scan::kTab},
          {pc::scan::kTab},
          {pc::scan::kDown},
          {pc::scan::kLeft}});  // Cursor: background 7 to 6
  k.cursor = 0x63;
  EXPECT_EQ(first_difference(z.screen(), expected_screen(k, 2, true)), "");

  // Shift+Tab, and keypad arrows that give digits with NumLock on, change nothing.
  z.keys({{pc::scan::kTab, pc::mod::kShift}, {pc::scan::kNumLock}, {pc::scan::kLeft}, {pc::scan::kUp}});
  EXPECT_EQ(first_difference(z.screen(), expected_screen(k, 2, true)), "");

  z.esc();
  EXPECT_EQ(z.config(), (Bytes{0x73, 0x72, 0x63, 0x74, 0x75, 0xA5, 0x07, 0x09}))
      << "bytes 5 to 7 as they were read";
}

TEST(ColourSetup, AShortFileKeepsTheBuiltInBytesAndBecomesEightBytesLong) {
  SetupRun z;
  z.put_config({0x4E, 0x2F, 0x70});
  z.start();
  EXPECT_EQ(first_difference(z.screen(), expected_screen({0x4E, 0x2F, 0x70, 0x1F, 0x1F})), "");
  z.esc();
  EXPECT_EQ(z.config(), (Bytes{0x4E, 0x2F, 0x70, 0x1F, 0x1F, 0x0F, 0x01, 0x02}));
}

// The setup uses the current directory's config.zib, not the program's.
TEST(ColourSetup, RunInAnotherDirectoryUsesThatDirectorysFile) {
  SetupRun z;
  z.put_config({0x17, 0x1E, 0x30, 0x1F, 0x1F, 0x03, 0x04, 0x05}, "work");
  z.start("\\WORK");
  z.keys({{pc::scan::kRight}});
  z.esc();
  EXPECT_EQ(z.config("work"), (Bytes{0x18, 0x1E, 0x30, 0x1F, 0x1F, 0x03, 0x04, 0x05}));
  EXPECT_FALSE(fs::exists(z.file("zib")));
}

// When the file can be neither opened nor created, or cannot be read, the setup ends at once
// without drawing; every way out gives the display back as Esc does, blinking and cursor included.
TEST(ColourSetup, FailuresEndAtOnceWithTheDisplayGivenBack) {
  {
    SetupRun z;
    z.dos.drive().faults().read_only_directories = true;
    z.start();
    ASSERT_TRUE(z.ended) << "no file: ends without waiting for a key";
    EXPECT_EQ(z.result.return_code, program::kExitSetup);
    EXPECT_FALSE(fs::exists(z.file("zib")));
    EXPECT_TRUE(z.display_given_back());
    EXPECT_EQ(z.m.video.cell(8, 2), (pc::Cell{0x20, 0x07}));
  }
  {
    SetupRun z;
    const Bytes mine{0x71, 0x72, 0x73, 0x74, 0x75, 0xA5, 0x07, 0x09};
    z.put_config(mine);
    z.dos.drive().faults().read_error = true;
    z.start();
    ASSERT_TRUE(z.ended) << "a failed read: ends without waiting for a key";
    z.dos.drive().faults().read_error = false;
    EXPECT_EQ(z.config(), mine);
    EXPECT_TRUE(z.display_given_back());
    EXPECT_EQ(z.m.video.cell(8, 2), (pc::Cell{0x20, 0x07}));
  }
}

// On a monochrome adapter the setup is drawn at B000h and stays visible: blinking is switched off
// through the monochrome status port, which leaves the attribute controller's writes in step, and
// each colour is drawn as its monochrome look (tests/zib/window_layout_test.cpp has the rule).
TEST(ColourSetup, VisibleOnAMonochromeDisplay) {
  SetupRun z({.monochrome = true});
  z.start();
  EXPECT_TRUE(z.m.video.display_enabled());
  EXPECT_FALSE(z.m.video.blink_enabled());
  EXPECT_EQ(z.m.video.text_segment(), pc::kMonoTextSegment);
  Screen mono = expected_screen({});
  for (pc::Cell& c : mono.cells) c.attr = window::mono_attribute(c.attr);
  EXPECT_EQ(first_difference(z.screen(), mono), "");
  EXPECT_EQ(z.screen().cells[10 * 80 + 2].attr, 0x70) << "the bar's sample in reverse";
  z.esc();
  EXPECT_EQ(z.config(), kBuiltIn);
  EXPECT_TRUE(z.display_given_back());
  EXPECT_EQ(z.m.memory.read8(0x0040, 0x0049), 0x07) << "back in the monochrome text mode";
}

}  // namespace
}  // namespace zib::setup
