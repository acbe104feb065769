// The outputs a run leaves: the screen picture read back with libpng, the VCD trace of a call
// parsed back, and WAV files whose tones are counted by their zero crossings.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/outputs/font.h"
#include "app/outputs/image.h"
#include "app/outputs/run_outputs.h"
#include "app/outputs/screen_picture.h"
#include "app/outputs/sound.h"
#include "app/outputs/trace.h"
#include "app/outputs/trace_picture.h"
#include "app/runner/runner.h"
#include "pc/machine.h"
#include "phone/line.h"
#include "support/temp_dir.h"

namespace zib::app {
namespace {

namespace fs = std::filesystem;

// A file in the test's own temporary directory, removed with the fixture.
class OutputFiles : public testing::Test {
 protected:
  // Gives a path only; creating the file is left to the caller.
  fs::path file(const std::string& name) const { return dir_.path / name; }

  test_support::TempDir dir_{"zib-outputs"};
};

// --- Screen pictures

struct Decoded {
  // A picture as three bytes a dot, rows from the top down without padding. In a picture 720 wide,
  // dot (100, 300) starts at byte (300 * 720 + 100) * 3 = 648300. at() does not check its range,
  // so tests assert the size before they look at dots.
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const {
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

// Uses libpng's simplified interface in its required order: the first call reads the header, the
// format is then set to ask for 8-bit RGB whatever the file holds, and PNG_IMAGE_SIZE depends on
// that format. The row stride of 0 means tightly packed rows, which Decoded::at relies on.
Decoded read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error(image.message);
  image.format = PNG_FORMAT_RGB;
  Decoded d{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  return d;
}

constexpr Rgb kBlack{0, 0, 0}, kBlue{0, 0, 0xAA}, kRed{0xAA, 0, 0}, kBrown{0xAA, 0x55, 0},
    kGrey{0xAA, 0xAA, 0xAA}, kYellow{0xFF, 0xFF, 0x55}, kBrightRed{0xFF, 0x55, 0x55},
    kWhite{0xFF, 0xFF, 0xFF};

class ScreenPicture : public OutputFiles {
 protected:
  ScreenPicture() : font(ConsoleFont::load(kDefaultFontPath)) {}

  // Writes straight to colour text memory, character at the even offset and attribute at the odd
  // one: row 1, column 0 is bytes 160 and 161.
  void poke(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    auto off = static_cast<std::uint16_t>((row * 80 + col) * 2);
    m.memory.write8(pc::kColourTextSegment, off, ch);
    m.memory.write8(pc::kColourTextSegment, static_cast<std::uint16_t>(off + 1), attr);
  }
  // The status read makes the next attribute port write an index, and from there index and data
  // alternate. The data is kLineGraphics alone, which leaves the blink bit clear. The last write
  // is an index again, with kPaletteSource set: the first index lacked that bit, and without it
  // the screen stays dark.
  void blink_off() {
    m.cpu.in(pc::Video::kColourStatusPort);
    m.cpu.out(pc::Video::kAttributePort, pc::attr_reg::kModeControl);
    m.cpu.out(pc::Video::kAttributePort, pc::attr_reg::kLineGraphics);
    m.cpu.out(pc::Video::kAttributePort, pc::attr_reg::kPaletteSource);
  }
  Decoded picture(const std::string& name) {
    write_png(file(name), draw_screen(snapshot(m.video), font));
    return read_png(file(name));
  }
  // A dot of the glyph's row y that is set (or clear), left to right.
  int dot(std::uint8_t ch, int y, bool set) const {
    // Bit 80h is the leftmost dot. Taking the dots from the font itself keeps the tests free of
    // any particular letter shape; a row without such a dot throws instead of giving a wrong place
    // to look.
    for (int x = 0; x < 8; ++x)
      if (static_cast<bool>(font.row(ch, y) & (0x80 >> x)) == set) return x;
    throw std::logic_error("no such dot");
  }
  // The first row of a glyph with its eighth dot set.
  int row_with_eighth_dot(std::uint8_t ch) const {
    for (int y = 0; y < font.height(); ++y)
      if (font.row(ch, y) & 0x01) return y;
    throw std::logic_error("no such row");
  }

  pc::Machine m;
  ConsoleFont font;
};

TEST_F(ScreenPicture, CellsInTheVgaColoursAndNineDotsWide) {
  // The dot positions below count on 16 scan lines a cell, so text row 1 starts at y = 16.
  ASSERT_EQ(font.height(), 16);
  poke(0, 0, 'A', 0x1E);   // yellow on blue
  poke(0, 1, 0xC4, 0x06);  // a horizontal line in brown: the ninth dot repeats the eighth
  poke(0, 2, 0xB1, 0x07);  // a shade outside C0h-DFh: the ninth dot is background
  poke(1, 0, 'x', 0xC7);   // blinking grey on red
  pc::Registers r;
  // AH = 02h is the BIOS call that sets the cursor position, and DX = 1010h gives row 16, column
  // 16.
  r.ax = 0x0200;  // the cursor away from the cells looked at
  r.dx = 0x1010;
  m.cpu.interrupt(0x10, r);

  Decoded d = picture("blink.png");
  // 80 columns of 9 dots by 25 rows of 16 scan lines.
  ASSERT_EQ(d.width, 720);
  ASSERT_EQ(d.height, 400);
  EXPECT_EQ(d.at(dot('A', 5, true), 5), kYellow);
  EXPECT_EQ(d.at(dot('A', 5, false), 5), kBlue);
  EXPECT_EQ(d.at(8, 5), kBlue) << "the ninth dot of a letter is background";
  // Both rows are picked for a lit eighth dot. That gives the ninth something to repeat, so brown
  // beside the line and black beside the shade tell the two rules apart.
  const int line = row_with_eighth_dot(0xC4), shade = row_with_eighth_dot(0xB1);
  EXPECT_EQ(d.at(9 + 8, line), kBrown);
  EXPECT_EQ(d.at(18 + 7, shade), kGrey);
  EXPECT_EQ(d.at(18 + 8, shade), kBlack);
  // Attribute C7h is bit 7, background 4 and foreground 7. With blink on, the background is the
  // dark red 4; with blink off below, the same byte means background 12, bright red.
  EXPECT_EQ(d.at(dot('x', 16 + 0, false), 16 + 0), kRed) << "with blink on bit 7 leaves the background dark";
  EXPECT_EQ(d.at(100, 300), kBlack);

  blink_off();
  d = picture("bright.png");
  EXPECT_EQ(d.at(dot('x', 0, false), 16 + 0), kBrightRed) << "with blink off bit 7 brightens the background";
  EXPECT_EQ(d.at(9 + 8, line), kBrown);
}

TEST_F(ScreenPicture, CursorAndDarkScreen) {
  // A space has no dots of its own, so white in this cell can come from the cursor alone.
  poke(0, 0, ' ', 0x0F);
  Decoded d = picture("cursor.png");
  const pc::Video& v = m.video;
  ASSERT_TRUE(v.cursor_visible());
  // The low five bits of the register hold the cursor's last scan line; for the cell in row 0 that
  // is also the picture's y.
  const int last = v.crtc_register(pc::crtc::kCursorEnd) & 0x1F;
  EXPECT_EQ(d.at(4, last), kWhite) << "the cursor takes the cell's foreground";
  EXPECT_EQ(d.at(4, 0), kBlack);

  m.cpu.in(pc::Video::kColourStatusPort);
  m.cpu.out(pc::Video::kAttributePort, 0x00);  // index without bit 5: the display is off
  // A full block in bright white would light the dot at (21, 40) if the display were on.
  poke(2, 2, 0xDB, 0x0F);
  d = picture("off.png");
  EXPECT_EQ(d.at(2 * 9 + 3, 2 * 16 + 8), kBlack);
}

// The monochrome monitor: the MDA's looks in the phosphor's colour on black, never the VGA palette's
// dark blue that the monochrome palette values would give.
TEST_F(ScreenPicture, MonochromeLooksInThePhosphorsColour) {
  pc::MachineConfig config;
  config.monochrome = true;
  pc::Machine mono(config);
  // The same layout as poke, in the monochrome segment and for row 0 only, so the cell at col
  // starts at x = 9 * col.
  auto poke_mono = [&](int col, std::uint8_t ch, std::uint8_t attr) {
    mono.memory.write8(pc::kMonoTextSegment, static_cast<std::uint16_t>(col * 2), ch);
    mono.memory.write8(pc::kMonoTextSegment, static_cast<std::uint16_t>(col * 2 + 1), attr);
  };
  poke_mono(0, 'A', 0x07);   // normal
  poke_mono(1, 'A', 0x0F);   // bright
  poke_mono(2, 'A', 0x01);   // underlined
  poke_mono(3, 'A', 0x70);   // reverse
  poke_mono(4, 0xDB, 0x00);  // invisible, even a full block
  pc::Registers r;
  r.ax = 0x0200;
  r.dx = 0x1010;
  mono.cpu.interrupt(0x10, r);
  const int set = dot('A', 5, true), clear = dot('A', 5, false);
  struct Case {
    Phosphor phosphor;
    Rgb normal, bright;
  };
  // The machine stays as it is; only the phosphor passed to draw_screen changes, so the attributes
  // must give the same looks in each colour.
  for (const Case c :
       {Case{Phosphor::kGrey, kGrey, kWhite}, Case{Phosphor::kGreen, {0x20, 0xB0, 0x20}, {0x66, 0xFF, 0x66}},
        Case{Phosphor::kAmber, {0xC0, 0x80, 0x00}, {0xFF, 0xB8, 0x30}}}) {
    write_png(file("mono.png"), draw_screen(snapshot(mono.video), font, c.phosphor));
    Decoded d = read_png(file("mono.png"));
    EXPECT_EQ(d.at(set, 5), c.normal);
    EXPECT_EQ(d.at(clear, 5), kBlack);
    EXPECT_EQ(d.at(9 + set, 5), c.bright);
    EXPECT_EQ(d.at(18 + clear, 15), c.normal) << "the underline is the cell's last scan line";
    EXPECT_EQ(d.at(18 + clear, 5), kBlack);
    EXPECT_EQ(d.at(27 + set, 5), kBlack) << "reverse: the letter black";
    EXPECT_EQ(d.at(27 + clear, 5), c.normal);
    EXPECT_EQ(d.at(36 + 4, 8), kBlack) << "invisible";
  }
}

// A PSF2 file in another glyph order, gzip-compressed: its Unicode table puts the glyphs in place.
TEST_F(OutputFiles, Psf2FontWithUnicodeTableIsReadInCodePage437Order) {
  std::string data;
  // Appends the low byte first, the order of PSF2 fields, whatever the byte order of the host.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(v >> (8 * i)));
  };
  data = "\x72\xB5\x4A\x86";
  // With the four magic bytes these fill the 32-byte header: version 0, header size 32, flag 1 for
  // a Unicode table, 256 glyphs of 8 bytes each, 8 high and 8 wide.
  for (std::uint32_t v : {0u, 32u, 1u, 256u, 8u, 8u, 8u}) u32(v);
  // Every row of glyph g holds the byte g, so any row read back tells which glyph was put there.
  for (int g = 0; g < 256; ++g) data.append(8, static_cast<char>(g));
  // The table has one entry a glyph, each closed by FFh, and most are empty here. In the sequence
  // after FEh the literal is split because "\xFEAB" would be read as one long hex escape.
  for (int g = 0; g < 256; ++g) {
    if (g == 7) data += "\xE2\x98\xBA";  // U+263A, the smiley of code 01h, is glyph 7 here
    if (g == 8)
      data +=
          "\xFE"
          "AB";  // a sequence names no glyph
    data.push_back('\xFF');
  }
  fs::path path = file("font.psf.gz");
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, data.data(), static_cast<unsigned>(data.size()));
  // Closing writes out what zlib still holds, so it has to come before the load.
  gzclose(f);

  ConsoleFont font = ConsoleFont::load(path);
  EXPECT_EQ(font.height(), 8);
  EXPECT_EQ(font.row(0x01, 3), 7);
  // This also covers the sequence: had its letters counted as names, glyph 8 would now stand at
  // 'A'.
  EXPECT_EQ(font.row('A', 0), 'A') << "codes the table does not name keep their position";

  // The temporary stream closes at the end of the statement, so the text is on disk when load
  // opens the file.
  std::ofstream(file("not-a-font")) << "hello";
  EXPECT_THROW(ConsoleFont::load(file("not-a-font")), std::runtime_error);
}

// --- The trace of a call

struct Vcd {
  std::map<std::string, std::string> id_of;
  // Per signal name: (time in ns, value as written), the dump's first values included.
  std::map<std::string, std::vector<std::pair<std::uint64_t, std::string>>> changes;
  std::string timescale;

  // Throws std::out_of_range for a signal that is not in the trace, so a misspelt or missing name
  // fails the test.
  const std::vector<std::pair<std::uint64_t, std::string>>& of(const std::string& name) const {
    return changes.at(name);
  }
  // The value in force at ns.
  std::string at(const std::string& name, std::uint64_t ns) const {
    // Takes the last change at or before ns, which counts on changes being in time order. With "1"
    // at 0 and "0" at 1000, ns 999 gives "1" and ns 1000 gives "0"; before the first change the
    // result is empty.
    std::string v;
    for (auto& [t, x] : of(name))
      if (t <= ns) v = x;
    return v;
  }
};

// Reads a VCD file word by word in two stages. The header gives each signal's short id and its
// name; the body then uses ids alone, so every change is looked up through name_of and stored
// under the signal's name with the last time seen. An id that was not declared throws.
Vcd parse_vcd(std::istream& in) {
  Vcd vcd;
  std::map<std::string, std::string> name_of;
  std::string word;
  while (in >> word && word != "$enddefinitions") {
    if (word == "$timescale") {
      std::string w;
      while (in >> w && w != "$end") vcd.timescale += w;
    } else if (word == "$var") {
      std::string type, width, id, name, end;
      in >> type >> width >> id >> name >> end;
      name_of[id] = name;
      vcd.id_of[name] = id;
    }
  }
  in >> word;  // $end
  std::uint64_t now = 0;
  while (in >> word) {
    if (word[0] == '#') {
      now = std::stoull(word.substr(1));
    } else if (word[0] == '$') {
      // Only the keyword is skipped: the values inside $dumpvars are read as ordinary changes,
      // which is how first values get into the lists.
      continue;  // $dumpvars, $end
    } else if (word[0] == 'b' || word[0] == 'r') {
      std::string id;
      in >> id;
      // Vectors and reals have a space between value and id, as in "b101 !", while a one-bit value
      // is joined to its id, as in "1!", and is split by position below.
      vcd.changes[name_of.at(id)].push_back({now, word.substr(1)});
    } else {
      vcd.changes[name_of.at(word.substr(1))].push_back({now, word.substr(0, 1)});
    }
  }
  return vcd;
}

// Rounds to the nanosecond, the unit of the trace. Tests often look at a moment and at 1 ns before
// it, which pins a change to its exact time stamp.
std::uint64_t ns(pc::Ticks t) {
  return static_cast<std::uint64_t>(std::llround(pc::to_seconds(t) * 1e9));
}

std::uint64_t binary(const std::string& bits) {
  return std::stoull(bits, nullptr, 2);
}

// A value's label is written only where all of it fits in the plot: one that changes too near the
// right end shows its band without a label rather than the label's first digit ("7" of "746 Hz").
// A value undone within its dot (a divisor latched byte by byte) is no change: it neither takes
// the room of the label before it nor gets one of its own.
TEST(TracePicture, LabelsStayWholeInsideThePicture) {
  const ConsoleFont font = ConsoleFont::load(kDefaultFontPath);
  constexpr int kWidth = 1200;  // a dot a millisecond
  const pc::Ticks to = pc::seconds(1.2);
  Trace t;
  t.signals = {{"speaker_hz", 64, true}};
  auto blip = [](double s) {
    return std::vector<TraceChange>{{pc::seconds(s), 0, 2}, {pc::seconds(s) + 5, 0, 512}};
  };
  t.changes = {{0, 0, 0}, {pc::seconds(0.1), 0, 512}};
  for (double s : {0.115, 0.16})
    for (const TraceChange& c : blip(s)) t.changes.push_back(c);
  t.changes.push_back({pc::seconds(0.6), 0, 1046});
  t.changes.push_back({pc::seconds(1.195), 0, 746});
  const RgbImage img = draw_trace(t, 0, to, font, kWidth);
  const int plot_x = img.width() - 8 - kWidth;  // the margin right of the plot is 8 dots
  constexpr Rgb kBus{0xFF, 0xFF, 0x55};
  // The rows between the band's two lines, where labels stand; from dot `from` to the picture's end.
  auto label_dots = [&](int from, int to_dot) {
    int n = 0;
    for (int y = 8 + 6; y <= 8 + 17; ++y)
      for (int x = plot_x + from; x < std::min(plot_x + to_dot, img.width()); ++x) n += img.at(x, y) == kBus;
    return n;
  };
  EXPECT_GT(label_dots(101, 150), 20) << "512 Hz, over a blip";
  EXPECT_EQ(label_dots(161, 220), 0) << "no second 512 Hz after a blip";
  EXPECT_GT(label_dots(601, 700), 20) << "1046 Hz has room and is written";
  EXPECT_EQ(label_dots(1196, kWidth + 8), 0) << "746 Hz has none and is left out";
}

// One call on COM1: the port's OUT2 on, the line rings twice, DTR answers, the exchange sends its
// frames at the answer; then the speaker beeps at 1000 Hz.
TEST(CallTrace, VcdHasThePortTheLineAndTheSpeakerAtTheirTimes) {
  constexpr std::uint16_t kMcr = pc::Uart::kCom1 + pc::uart_reg::kMcr;
  pc::Machine m;
  phone::Line line(m, 1, 7);
  TraceRecorder recorder(m, 1);
  m.com(1).write(kMcr, pc::mcr::kOut2);

  phone::IncomingCall call;
  call.number = "5550172";
  call.start = phone::StartMode::at_answer;
  call.frames_per_request = 1;
  call.send_delay_spread = 0;
  call.symbol_spread = 0;  // every symbol 40 ms
  line.place_call(call);
  const pc::Ticks answer = pc::seconds(6.5);  // in the pause after the second ring
  m.run_until(answer);
  m.com(1).write(kMcr, pc::mcr::kOut2 | pc::mcr::kDtr);
  m.run_until(answer + pc::seconds(1));

  const pc::Ticks beep = m.now();
  m.pit.write(pc::Pit::kControlPort, 0xB6);  // channel 2, both bytes, mode 3
  m.pit.write(pc::Pit::kChannel2Port, 1193 & 0xFF);
  m.pit.write(pc::Pit::kChannel2Port, 1193 >> 8);
  const pc::Ticks sound_on = m.now();
  m.system_port.write(pc::SystemPort::kPortB, pc::SystemPort::kGate2 | pc::SystemPort::kSpeakerData);
  m.run_until(sound_on + pc::milliseconds(100));
  const pc::Ticks sound_off = m.now();
  m.system_port.write(pc::SystemPort::kPortB, 0);

  std::stringstream text;
  write_vcd(text, recorder.trace(&line.timeline(), m.now()));
  Vcd vcd = parse_vcd(text);
  EXPECT_EQ(vcd.timescale, "1ns");

  EXPECT_EQ(vcd.at("out2", 0), "1");
  EXPECT_EQ(vcd.at("dtr", ns(answer) - 1), "0");
  EXPECT_EQ(vcd.at("dtr", ns(answer)), "1");

  // Two rings of a second from the call on, each 50 RI pulses.
  auto ring = vcd.of("ring");
  using Change = std::pair<std::uint64_t, std::string>;
  EXPECT_EQ(ring,
            (std::vector<Change>{
                {0, "1"}, {ns(pc::seconds(1)), "0"}, {ns(pc::seconds(5)), "1"}, {ns(pc::seconds(6)), "0"}}));
  int ri_rises = 0;
  for (auto& [t, v] : vcd.of("ri")) ri_rises += t < ns(pc::seconds(1)) && v == "1";
  EXPECT_EQ(ri_rises, 50);

  EXPECT_EQ(vcd.at("line_looped", ns(answer + pc::milliseconds(10)) - 1), "0");
  EXPECT_EQ(vcd.at("line_looped", ns(answer + pc::milliseconds(10))), "1");

  // The frame: C, the category, the digits last first, every symbol 40 ms and then nothing.
  std::string symbols;
  std::vector<std::uint64_t> starts;
  for (auto& [t, v] : vcd.of("mf_symbol"))
    if (binary(v) != 0) {
      symbols.push_back(static_cast<char>(binary(v)));
      starts.push_back(t);
    }
  std::string sent;
  for (const phone::Event& e : line.timeline())
    if (e.kind == phone::EventKind::symbol_sent) sent.push_back(static_cast<char>(e.value));
  EXPECT_EQ(symbols, sent);
  ASSERT_EQ(symbols.size(), 9u);
  EXPECT_EQ(symbols.substr(0, 4), "C127");
  const pc::Ticks first = answer + pc::milliseconds(10) + call.send_delay;
  EXPECT_EQ(starts.front(), ns(first));
  EXPECT_EQ(starts.back(), ns(first + 8 * call.symbol));
  EXPECT_EQ(binary(vcd.at("mf_symbol", ns(first + 9 * call.symbol) - 1)),
            static_cast<std::uint64_t>(symbols.back()));
  EXPECT_EQ(binary(vcd.at("mf_symbol", ns(first + 9 * call.symbol))), 0u);

  EXPECT_EQ(binary(vcd.at("pit2_divisor", ns(beep) - 1)), 0u);
  EXPECT_EQ(binary(vcd.at("pit2_divisor", ns(sound_on))), 1193u);
  EXPECT_EQ(vcd.at("speaker", ns(sound_on)), "1");
  EXPECT_NEAR(std::stod(vcd.at("speaker_hz", ns(sound_on))), 1000.15, 0.01);
  EXPECT_EQ(vcd.at("speaker", ns(sound_off)), "0");
  EXPECT_EQ(std::stod(vcd.at("speaker_hz", ns(sound_off))), 0.0);
}

// --- Sound

struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

// Reads the plain layout with a 44-byte header: format fields at fixed offsets, "data" at 36, its
// length at 40 and the samples from 44. A file with another chunk before the data fails the check.
// The at() calls throw if the file ends too early.
Wav read_wav(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), {});
  auto u16 = [&](std::size_t i) { return d.at(i) | d.at(i + 1) << 8; };
  auto u32 = [&](std::size_t i) { return static_cast<std::uint32_t>(u16(i) | u16(i + 2) << 16); };
  EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
  // The RIFF length leaves out its own field and the four letters before it, 8 bytes in all.
  EXPECT_EQ(u32(4), d.size() - 8);
  EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1) << "PCM";
  Wav w{static_cast<int>(u32(24)), u16(22), u16(34), {}};
  EXPECT_EQ(std::string(d.begin() + 36, d.begin() + 40), "data");
  // Stops at the length in the header: 4 bytes of data give samples at 44 and 46.
  for (std::size_t i = 44; i + 1 < 44 + u32(40); i += 2)
    w.samples.push_back(static_cast<std::int16_t>(u16(i)));
  return w;
}

// Frequency from sign changes, over samples [from, to).
double crossing_hz(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, int rate) {
  int crossings = 0;
  // Zero counts as positive, so silence gives no crossings.
  for (std::size_t i = from + 1; i < to; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  // A tone changes sign twice a period: 800 crossings in 8000 samples at 8000 a second are 400 Hz.
  return crossings / 2.0 / (static_cast<double>(to - from) / rate);
}

TEST_F(OutputFiles, SpeakerWavHasTheDivisorsToneForAsLongAsItSounds) {
  pc::Machine m;
  m.pit.write(pc::Pit::kControlPort, 0xB6);
  m.pit.write(pc::Pit::kChannel2Port, 1193 & 0xFF);
  m.pit.write(pc::Pit::kChannel2Port, 1193 >> 8);
  const pc::Ticks on = m.now();
  m.system_port.write(pc::SystemPort::kPortB, pc::SystemPort::kGate2 | pc::SystemPort::kSpeakerData);
  m.run_until(on + pc::seconds(1));
  // Only the data bit goes off. The gate stays on, so the silence checked below has to come from
  // the data bit and not from a stopped timer.
  m.system_port.write(pc::SystemPort::kPortB, pc::SystemPort::kGate2);
  const pc::Ticks off = m.now();

  // Half a second past the end is drawn too, which gives 1.5 * 44100 = 66150 samples with a silent
  // tail.
  write_wav(file("speaker.wav"), speaker_samples(m.system_port.speaker_log(), on, off + pc::seconds(0.5)),
            kSpeakerSampleRate);
  Wav w = read_wav(file("speaker.wav"));
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  ASSERT_NEAR(static_cast<double>(w.samples.size()), 1.5 * 44100, 1);
  EXPECT_NEAR(crossing_hz(w.samples, 0, 44100, 44100), 1193182.0 / 1193, 1.5);
  // Two samples of slack for the edge itself; from there on every sample has to be exactly zero.
  for (std::size_t i = 44100 + 2; i < w.samples.size(); ++i)
    ASSERT_EQ(w.samples[i], 0) << "silent after the bit goes off";
}

// Dial tone on a looped idle line, as the adapter hears it at 8000 samples a second.
TEST_F(OutputFiles, LineWavHasTheDialTone) {
  pc::Machine m;
  phone::Line line(m, 1, 3);
  m.com(1).write(pc::Uart::kCom1 + pc::uart_reg::kMcr, pc::mcr::kDtr);
  const pc::Ticks from = pc::seconds(0.5);
  m.run_until(from + pc::seconds(1));
  write_wav(file("line.wav"), line_samples(line, from, from + pc::seconds(1)), kLineSampleRate);
  Wav w = read_wav(file("line.wav"));
  EXPECT_EQ(w.rate, 8000);
  ASSERT_EQ(w.samples.size(), 8000u);
  EXPECT_NEAR(crossing_hz(w.samples, 0, 8000, 8000), 400, 4);
}

// Recordings in the formats people bring: the first channel of each, at its own rate.
TEST_F(OutputFiles, SoundFilesOfAnyFormatGiveTheirFirstChannel) {
  struct Case {
    const char* name;
    int format, rate, channels;
  };
  const Case cases[] = {
      {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1},
      {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 11025, 1},
      {"line.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 2},
      {"line.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 1},
  };
  for (const Case& c : cases) {
    // For writing, libsndfile takes rate, channels and format from this structure, so they are set
    // before sf_open.
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = c.channels;
    info.format = c.format;
    SNDFILE* f = sf_open(file(c.name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << c.name;
    // channel 0 counts up in halves, channel 1 holds -0.75 throughout
    std::vector<float> frames;
    for (int i = 0; i < 4; ++i) {
      // Channel 0 gets -0.5, -0.25, 0 and 0.25. In stereo the channels alternate, and a -0.75
      // among the samples read back would betray the second one.
      frames.push_back(0.25f * static_cast<float>(i) - 0.5f);
      if (c.channels == 2) frames.push_back(-0.75f);
    }
    // The count is in frames, so 4 is right for one channel and for two.
    sf_writef_float(f, frames.data(), 4);
    // Closing completes the file, which read_sound then opens by name.
    sf_close(f);
    SoundFile s = read_sound(file(c.name));
    EXPECT_EQ(s.rate, c.rate) << c.name;
    EXPECT_EQ(s.channels, c.channels) << c.name;
    ASSERT_EQ(s.samples.size(), 4u) << c.name;
    // The tolerance covers the rounding of 16-bit samples, whose step is about 0.00003.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(s.samples[static_cast<std::size_t>(i)], 0.25 * i - 0.5, 1e-4) << c.name;
  }
}

TEST_F(OutputFiles, ASoundFileThatCannotBeReadIsNamedWithTheReason) {
  std::ofstream(file("notes.txt")) << "not a sound at all, just words\n";
  // One file exists but holds no sound, the other does not exist; both must give the same kind of
  // message.
  for (const char* name : {"notes.txt", "missing.wav"}) {
    try {
      read_sound(file(name));
      ADD_FAILURE() << name << " was read";
    } catch (const std::runtime_error& e) {
      // Searching backwards from position 0 can match only at the start, so this tests the prefix
      // and leaves the reason after it open.
      EXPECT_EQ(std::string(e.what()).rfind("cannot open " + file(name).string() + ": ", 0), 0u) << e.what();
    }
  }
}

// --- The scenario runner's outputs

// ZIB installed, a call it seizes by itself: every output of the run where the script puts it.
TEST_F(OutputFiles, ScriptWritesEveryOutputOfItsRun) {
  const std::string d = dir_.path.string() + "/";
  std::ostringstream out;
  // "at" is a time from the start and "after" counts on from the step before: typing at 1 s, the
  // picture at 2, the call at 3 and the trace picture at 10, where the run ends. The checks below
  // build on these times.
  int status = run_script("trace " + d +
                              "run.vcd\n"
                              "sound " +
                              d +
                              "speaker.wav\n"
                              "line-sound " +
                              d +
                              "line.wav\n"
                              "at 1 type \"ZIB 1\"\n"
                              "key Enter\n"
                              "after 1 picture " +
                              d +
                              "screen.png\n"
                              "after 1 call 2334567 category 1 start request\n"
                              "after 7 trace-picture " +
                              d + "call.png 2.5\n",
                          "outputs.zs", out);
  ASSERT_EQ(status, 0) << out.str();

  Decoded screen = read_png(file("screen.png"));
  EXPECT_EQ(screen.width, 720);
  EXPECT_EQ(screen.height, 400);
  Decoded call = read_png(file("call.png"));
  EXPECT_GT(call.width, 1000);

  std::ifstream vcd_file(file("run.vcd"));
  Vcd vcd = parse_vcd(vcd_file);
  EXPECT_EQ(vcd.at("ring", ns(pc::seconds(3)) - 1), "0");
  EXPECT_EQ(vcd.at("ring", ns(pc::seconds(3))), "1");
  EXPECT_EQ(vcd.at("out2", ns(pc::seconds(3))), "1") << "ZIB is installed";
  bool seized = false, sent = false;
  // Only a loop closed after the call came in counts as seizing it.
  for (auto& [t, v] : vcd.of("line_looped")) seized |= v == "1" && t > ns(pc::seconds(3));
  for (auto& [t, v] : vcd.of("mf_symbol")) sent |= binary(v) == 'C';
  EXPECT_TRUE(seized);
  EXPECT_TRUE(sent);

  // The recordings span the whole run of 10 seconds, each at its own sample rate.
  EXPECT_EQ(read_wav(file("line.wav")).samples.size(), 10u * 8000);
  EXPECT_EQ(read_wav(file("speaker.wav")).samples.size(), 10u * 44100);

  for (const char* name : {"run.vcd", "speaker.wav", "line.wav", "screen.png", "call.png"})
    EXPECT_NE(out.str().find("wrote " + d + name + "\n"), std::string::npos) << "the run lists " << name;

  // A script refused with status 2 must leave no picture behind.
  status = run_script("at 1 trace-picture " + d + "x.png 2\n", "late.zs", out);
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(fs::exists(file("x.png")));
}

// The banner on a monochrome machine: its letters in the phosphor's normal grey, the screen around
// them black.
TEST_F(OutputFiles, MonochromeBannerPictureShowsItsText) {
  std::ostringstream out;
  const std::string png = file("banner.png").string();
  ASSERT_EQ(
      run_script(
          "monochrome on\nat 1 type \"ZIB 1\"\nkey Enter\nafter 1 expect screen 3 3 \"Control\"\npicture " +
              png + "\n",
          "mono.zs", out),
      0)
      << out.str();
  Decoded d = read_png(png);
  int lit = 0, other = 0;
  for (int y = 3 * 16; y < 4 * 16; ++y)
    for (int x = 3 * 9; x < 10 * 9; ++x) {
      Rgb p = d.at(x, y);
      lit += p == kGrey;
      // Counts dots in any third colour; one would mean that the palette got into the monochrome
      // picture.
      other += !(p == kGrey) && !(p == kBlack);
    }
  EXPECT_GT(lit, 50) << "\"Control\" drawn bright";
  EXPECT_EQ(other, 0);
  EXPECT_EQ(d.at(700, 390), kBlack);
}

// Outputs that cannot be written are refused before the run, naming the file; a picture saved from
// the terminal never replaces an earlier one.
TEST_F(OutputFiles, UnwritableOutputsAreRefusedAndPicturesNumbered) {
  // An empty reason means the file can be written, as with the error texts elsewhere.
  EXPECT_EQ(unwritable_reason(file("a.vcd")), "");
  EXPECT_NE(unwritable_reason(dir_.path / "missing" / "a.vcd").find("missing/a.vcd"), std::string::npos);
  EXPECT_NE(unwritable_reason(dir_.path), "") << "a directory is no file";
  std::ostringstream out;
  EXPECT_EQ(
      run_script("trace " + (dir_.path / "missing" / "run.vcd").string() + "\nat 1 run\n", "bad.zs", out), 2);
  EXPECT_NE(out.str().find("missing/run.vcd"), std::string::npos) << out.str();

  // A free name is returned as it is. Once it is taken, numbering starts at 2 and goes on to the
  // first name not in use, which is why each file is created before the next call.
  EXPECT_EQ(unused_path(file("zib-screen.png")), file("zib-screen.png"));
  std::ofstream(file("zib-screen.png")) << "x";
  EXPECT_EQ(unused_path(file("zib-screen.png")), file("zib-screen-2.png"));
  std::ofstream(file("zib-screen-2.png")) << "x";
  EXPECT_EQ(unused_path(file("zib-screen.png")), file("zib-screen-3.png"));
}

}  // namespace
}  // namespace zib::app
