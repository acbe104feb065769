// ZIB started from DOS: what the installer leaves behind in the machine, the drive and the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/system_port.h"
#include "pc/uart.h"
#include "support/mcr_values.h"
#include "support/temp_dir.h"
#include "zib/core/number_queue.h"
#include "zib/core/resident_image.h"
#include "zib/core/resident_state.h"
#include "zib/program/installer.h"

namespace zib::program {
namespace {

using namespace core;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Starts the installer as a DOS program inside an emulated PC and checks what remains: its exit
// code, printed text, interrupt vectors, chip registers, resident memory and files on the drive.
// The fixture registers the program under an image path, and run() executes it from a shell
// process for one second of machine time. Its handlers and the program body fill the fields which
// the tests read afterwards. Files, vectors and key presses that the installer should meet must
// therefore be in place before run(), and state() is usable only once the program has received its
// PSP.
Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened gives an empty vector, so a missing file shows up as a wrong size
  // or content rather than as an error here.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void write_file(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A machine with DOS on a fresh drive C: and ZIB's image at `image`. The test's own handlers sit
// in front of INT 10h (to read what is printed) and INT 21h (to see the vectors being set).
class ZibStart {
 public:
  // The image path must name at least one directory below the root. The registered callback
  // captures this, so the fixture has to stay where it was built.
  explicit ZibStart(pc::MachineConfig cfg = {}, std::string image = "C:\\TOOLS\\ZIB.EXE")
      : m(cfg), dos(m, {drive.path}), image_(std::move(image)) {
    // Takes the part between "C:\" and the last backslash: in C:\TOOLS\ZIB.EXE that backslash is
    // at index 8, so 8 - 3 = 5 characters from index 3 give TOOLS.
    auto dir = image_.substr(3, image_.rfind('\\') - 3);
    fs::create_directories(drive.path / dir);
    host_dir = drive.path / dir;
    dos.register_program(
        {"ZIB", image_, image::kProgramParagraphs, [this](pc::Machine& mm, pc::Dos&, std::uint16_t p) {
           psp = p;
           zib_program(mm.cpu, p);
         }});
    dos.install_images();
  }

  // Runs `ZIB<tail>` and then `after` in the same foreground, for a second of machine time.
  void run(std::string_view tail, std::function<void()> after = {}) {
    auto& cpu = m.cpu;
    m.start([this, tail = std::string(tail), after, &cpu] {
      // Saved before the program runs, as the reference for vectors_unchanged(). INT 10h and INT
      // 21h are left out because the fixture replaces those itself.
      for (std::uint8_t n : {0x08, 0x09, 0x0B, 0x0C, 0x28, 0x2F}) vectors_before[n] = cpu.vector(n);
      auto prev10 = cpu.vector(0x10);
      // Function 0Eh is the BIOS teletype call with the character in AL. Chaining to the previous
      // handler keeps the screen output working.
      cpu.set_vector(0x10, cpu.define_code({0x3000, 0x0010}, [this, prev10, &cpu](pc::Registers& r) {
        if (r.ah() == 0x0E) printed.push_back(static_cast<char>(r.al()));
        cpu.chain(prev10, r);
      }));
      auto prev21 = cpu.vector(0x21);
      // Function 25h is the DOS call that sets a vector, with its number in AL. Only vectors set
      // through DOS are recorded, in call order.
      cpu.set_vector(0x21, cpu.define_code({0x3000, 0x0020}, [this, prev21, &cpu](pc::Registers& r) {
        if (r.ah() == 0x25) vectors_set.push_back(r.al());
        cpu.chain(prev21, r);
      }));
      // ZIB is started from a shell process, whose handle table the deferred tasks use later.
      dos.run_shell([&](pc::Machine&, pc::Dos&, std::uint16_t) {
        result = dos.exec(image_, tail);
        ended = true;
        // Runs after exec has returned but still in the shell, so interrupts raised here pass
        // through whatever hooks the program left behind.
        if (after) after();
      });
    });
    m.run_for(pc::seconds(1));
  }

  ResidentState& state() { return resident_state_at(m.memory, psp); }
  // Compares only the saved vectors. Before run() the map is empty and the answer is true.
  bool vectors_unchanged() {
    for (auto& [n, v] : vectors_before)
      if (m.cpu.vector(n) != v) return false;
    return true;
  }

  // Declared ahead of dos because members are initialised in declaration order and dos takes
  // drive.path.
  test_support::TempDir drive{"zib-core"};
  pc::Machine m;
  pc::Dos dos;
  fs::path host_dir;
  std::uint16_t psp = 0;
  pc::Dos::ExecResult result;
  bool ended = false;  // the program has returned to its parent
  std::string printed;
  std::vector<std::uint8_t> vectors_set;
  std::map<std::uint8_t, pc::FarPtr> vectors_before;

 private:
  std::string image_;
};

// Compared byte for byte with the teletype output, so the order of line feed before carriage
// return matters.
const std::string kBanner =
    "\n\r"
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n\r"
    "\xBA  Control MEQ System   \xBA\n\r"
    "\xBA       Ver.0.04        \xBA\n\r"
    "\xBA       18.08.94        \xBA\n\r"
    "\xBA  Press <Ctrl+Alt+K>   \xBA\n\r"
    "\xBA  for MEQ activation   \xBA\n\r"
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n"
    "\r";

const std::string kUsage =
    "Run color setup: ZIB S\n\r"
    "Set port number: ZIB <n>\n\r"
    " n = 1,2,3,4 (COM1,COM2,COM3,COM4)\n\r";

TEST(Installer, GoesResidentOnCom1) {
  ZibStart z;
  z.run("");
  EXPECT_EQ(z.result.ending, pc::Dos::Ending::kResident);
  EXPECT_EQ(z.result.return_code, 3);
  EXPECT_EQ(z.printed, kBanner);

  auto& s = z.state();
  // An empty command tail selects COM1: base 3F8h plus 4 is the modem control register, plus 6 the
  // modem status register.
  EXPECT_EQ(s.mcr_port, 0x3FC);
  EXPECT_EQ(s.msr_port, 0x3FE);
  EXPECT_EQ(s.psp_segment, z.psp);
  EXPECT_EQ(s.indos_ptr, z.dos.indos_address());
  EXPECT_EQ(s.video_segment, 0xB800);
  EXPECT_EQ(z.m.memory.read_asciiz(z.psp, 0x50), "C:\\TOOLS\\zib.log");
  EXPECT_EQ(z.m.memory.read_asciiz(z.psp, 0xB0), "C:\\TOOLS\\tempor.tmp");

  // The chips as the installer leaves them.
  EXPECT_EQ(z.m.pic.peek(0x21), 0x00);
  EXPECT_EQ(z.m.ports.peek(0x3FC), test_support::mcr_value::kIdle);  // OUT2 only: the line is not held
  EXPECT_EQ(z.m.ports.peek(0x3F9), pc::kIerModemStatus);             // modem-status interrupt only
  // The timer clock of about 1.193182 MHz divided by 298 gives roughly 4004 Hz on channel 2.
  EXPECT_EQ(z.m.pit.divisor2(), 298u);
  EXPECT_EQ(z.m.system_port.port_b() & (pc::SystemPort::kGate2 | pc::SystemPort::kSpeakerData),
            pc::SystemPort::kGate2);  // gate open, speaker off

  // Resident: the PSP and the image of state, transfer area and code.
  bool kept = false;
  // Looks for the memory block that starts at the PSP; if there is none, kept stays false and the
  // test fails.
  for (auto& b : z.dos.arena().blocks())
    if (b.segment == z.psp) kept = b.paragraphs == image::kResidentParagraphs;
  EXPECT_TRUE(kept);
  // The transfer area comes straight after the PSP: 10h paragraphs are 256 bytes.
  EXPECT_EQ(s.dos_buffer.segment, z.psp + 0x10);
}

TEST(Installer, HooksInOrderAndChainsTheMultiplexCall) {
  ZibStart z;
  pc::Registers seen;
  std::uint8_t active_after = 0;
  // A handler in front of which ZIB hooks INT 2Fh.
  z.m.cpu.define_code({0x3000, 0x0030}, [&](pc::Registers& r) { seen = r; });
  // Must be set before run(), so that the installer finds this handler as the previous one and
  // saves its address for chaining.
  z.m.cpu.set_vector(0x2F, {0x3000, 0x0030});
  z.run(" 2", [&] {
    pc::Registers r;
    // The marker values in BX, DX and ES show that the call reaches the older handler with its
    // registers unchanged.
    r.ax = 0xDE02;
    r.bx = 0x1111;
    r.dx = 0x2222;
    r.es = 0x3333;
    z.m.cpu.interrupt(0x2F, r);
    active_after = z.state().multitasker_active;
  });
  // The line interrupt comes last, after the other four hooks. COM2 uses IRQ 3, which is INT 0Bh.
  EXPECT_EQ(z.vectors_set, (std::vector<std::uint8_t>{0x08, 0x09, 0x28, 0x2F, 0x0B}));
  EXPECT_EQ(z.state().mcr_port, 0x2FC);
  EXPECT_EQ(z.m.ports.peek(0x2F9), pc::kIerModemStatus);
  EXPECT_EQ(z.m.cpu.vector(0x0B), entry_address(z.psp, Entry::line_event));
  EXPECT_EQ(z.state().prev_multiplex, (pc::FarPtr{0x3000, 0x0030}));
  EXPECT_EQ(seen.ax, 0xDE02);
  EXPECT_EQ(seen.bx, 0x1111);
  EXPECT_EQ(seen.dx, 0x2222);
  EXPECT_EQ(seen.es, 0x3333);
  EXPECT_EQ(active_after, 1);
}

TEST(Installer, UsageAndSetupInstallNothing) {
  struct Case {
    std::string_view tail;
    std::uint8_t code;
    std::string printed;
  };
  // The tails are a number outside 1 to 4, a word that is no number, and a port followed by a
  // lower-case s, where the setup wins over the port.
  const Case cases[] = {{" 5", kExitUsage, kUsage}, {" COM", kExitUsage, kUsage}, {" 2s", kExitSetup, ""}};
  for (const auto& c : cases) {
    ZibStart z;
    // Half a second falls inside the one second that run() allows, so the setup ends in time for
    // exec to return and set ended.
    if (c.code == kExitSetup)
      z.m.keyboard.type_at(pc::milliseconds(500), {pc::scan::kEsc});  // leaves the setup
    z.run(c.tail);
    EXPECT_EQ(z.result.ending, pc::Dos::Ending::kNormal) << c.tail;
    EXPECT_TRUE(z.ended) << c.tail;
    EXPECT_EQ(z.result.return_code, c.code) << c.tail;
    EXPECT_EQ(z.printed, c.printed) << c.tail;
    EXPECT_TRUE(z.vectors_unchanged()) << c.tail;
    EXPECT_FALSE(fs::exists(z.host_dir / "notebook.dbf")) << c.tail;
  }
}

TEST(Installer, RefusesADirectoryTooLongForThePathSlots) {
  ZibStart z({}, "C:\\ABCDEFGH\\IJKLMNOP\\ZIB.EXE");
  z.run(" 1");
  EXPECT_EQ(z.result.ending, pc::Dos::Ending::kNormal);
  EXPECT_EQ(z.result.return_code, kExitNoDirectory);
  EXPECT_EQ(z.printed, "Program directory too long (max. 19 characters)\n\rZIB not installed\n\r");
  EXPECT_TRUE(z.vectors_unchanged());
  EXPECT_FALSE(fs::exists(z.host_dir / "notebook.dbf"));
}

TEST(Installer, ProbeFindsTheTimerOutputPortOfEachMachineClass) {
  for (auto mc : {pc::MachineClass::AT, pc::MachineClass::XT}) {
    ZibStart z({.machine_class = mc});
    z.run(" 1");
    // The output of timer channel 2 can be read at port 61h on an AT but at port 62h on an XT.
    EXPECT_EQ(z.state().timer_out_port, mc == pc::MachineClass::AT ? 0x61 : 0x62);
    EXPECT_EQ(z.result.return_code, 3);
  }
}

TEST(Installer, MonochromeDisplayMovesTheVideoSegment) {
  ZibStart z({.monochrome = true});
  z.run(" 1");
  EXPECT_EQ(z.state().video_segment, 0xB000);
}

TEST(Installer, LoadsTheFirstSixSettingsBytes) {
  struct Case {
    Bytes file;
    Bytes expected;
  };
  const Bytes defaults{0x1F, 0x1E, 0x30, 0x1F, 0x1F, 0x0F, 1, 2};
  // The first case is a file of no bytes, not a missing one. A short file replaces only the bytes
  // it has, a zero in the sixth byte counts as a value, and the seventh and eighth bytes keep
  // their defaults even when the file holds 5 and 9 there.
  const Case cases[] = {
      {{}, defaults},
      {{0x71, 0x72, 0x73, 0x74}, {0x71, 0x72, 0x73, 0x74, 0x1F, 0x0F, 1, 2}},
      {{0x71, 0x72, 0x73, 0x74, 0x75, 0x00}, {0x71, 0x72, 0x73, 0x74, 0x75, 0x00, 1, 2}},
      {{0x71, 0x72, 0x73, 0x74, 0x75, 0x03, 5, 9}, {0x71, 0x72, 0x73, 0x74, 0x75, 0x03, 1, 2}},
  };
  for (const auto& c : cases) {
    ZibStart z;
    write_file(z.host_dir / "config.zib", c.file);
    z.run(" 1");
    Bytes got;
    for (std::size_t i = 0; i < Settings::kSize; ++i) got.push_back(z.state().settings.byte(i));
    EXPECT_EQ(got, c.expected) << c.file.size() << "-byte file";
  }
}

// The default book, written out from its description: header, nine descriptors, one record.
Bytes expected_default_book() {
  Bytes b{0x03, 0x5E, 0x05, 0x10, 0x01, 0x00, 0x00, 0x00, 0x41, 0x01, 0xEB, 0x00};
  b.resize(32, 0);
  struct Field {
    const char* name;
    std::uint8_t offset, length;
  };
  // Each offset is the one before plus its length, as in 07h + 15 = 16h. The lengths add up to
  // 234, which with the deletion flag makes the record length of 235 (EBh) in the header.
  for (auto f : {Field{"PHONE", 0x07, 15},
                 {"LAST", 0x16, 9},
                 {"NAME", 0x1F, 50},
                 {"DESCR", 0x51, 50},
                 {"MEMO1", 0x83, 50},
                 {"MEMO2", 0xB5, 50},
                 {"SEL", 0xE7, 1},
                 {"NN", 0xE8, 4},
                 {"RING", 0xEC, 5}}) {
    Bytes d(32, 0);
    for (std::size_t i = 0; f.name[i]; ++i) d[i] = static_cast<std::uint8_t>(f.name[i]);
    d[11] = 'C';
    d[12] = f.offset;
    d[14] = 0x91;
    d[15] = 0x55;
    d[16] = f.length;
    d[20] = 0x01;
    b.insert(b.end(), d.begin(), d.end());
  }
  // Ends the descriptors. The header is then 32 + 9 * 32 + 1 = 321 bytes, the 141h stored low byte
  // first above.
  b.push_back(0x0D);
  // Deletion flag of the record; a space means not deleted.
  b.push_back(0x20);
  // PHONE and LAST take 24 characters, so the text starts 16 characters into NAME. The record
  // fills up as 40 + 16 + 178 = 234.
  b.insert(b.end(), 40, ' ');
  for (char c : std::string("Record not FOUND")) b.push_back(static_cast<std::uint8_t>(c));
  b.insert(b.end(), 178, ' ');
  b.push_back(0x20);
  return b;
}

TEST(Installer, CreatesAMissingPhoneBookAndLeavesAnExistingOne) {
  {
    ZibStart z;
    z.run(" 1");
    auto book = read_file(z.host_dir / "notebook.dbf");
    // Header 321, record 235 and one trailing byte make 557.
    ASSERT_EQ(book.size(), 557u);
    EXPECT_EQ(book, expected_default_book());
  }
  {
    ZibStart z;
    // Deliberately not a valid book: an existing file must stay as it is, whatever it contains.
    const Bytes mine{0x03, 'm', 'i', 'n', 'e'};
    write_file(z.host_dir / "notebook.dbf", mine);
    z.run(" 1");
    EXPECT_EQ(read_file(z.host_dir / "notebook.dbf"), mine);
  }
}

TEST(Installer, ADotInTheDirectoryNameMovesTheFilesUp) {
  ZibStart z({}, "C:\\A.B\\ZIB.EXE");
  z.run(" 1");
  EXPECT_EQ(z.m.memory.read_asciiz(z.psp, 0x70), "C:\\notebook.dbf");
  // Looks in the root of the drive, not in host_dir, because the dot in A.B makes the expected
  // directory C:\.
  EXPECT_EQ(read_file(z.drive.path / "notebook.dbf").size(), 557u);
}

TEST(Installer, DosWaitingAtTheConsoleLetsTheIdleCallRecordANumber) {
  ZibStart z;
  z.run(" 1", [&] {
    // Digits are padded with spaces to the full buffer size.
    std::array<std::uint8_t, ResidentState::kBufferSize> number{};
    std::string digits = "2334567";
    for (std::size_t i = 0; i < number.size(); ++i)
      number[i] = static_cast<std::uint8_t>(i < digits.size() ? digits[i] : ' ');
    // As the line event handler leaves a received number: queued.
    push_number(z.state(), number);
    // Buffered console input: DOS waits for a key with InDOS set and raises INT 28h meanwhile.
    z.m.memory.write8(0x3000, 0x0100, 10);
    pc::Registers r;
    r.ax = 0x0A00;
    r.ds = 0x3000;
    r.dx = 0x0100;
    // No key is ever typed, so this call is still waiting when the machine time runs out. The
    // number can only be recorded from within the wait.
    z.m.cpu.interrupt(0x21, r);
  });
  // Still 1 because DOS is still inside the input call, which shows that the entry was written
  // without waiting for InDOS to clear.
  EXPECT_EQ(z.dos.indos(), 1);
  auto log = read_file(z.host_dir / "zib.log");
  // One entry is 68 bytes, with the seven digits at offsets 20 to 26.
  ASSERT_EQ(log.size(), 68u);
  EXPECT_EQ(std::string(log.begin() + 20, log.begin() + 27), "2334567");
  EXPECT_EQ(z.state().number_pending, 0);
}

}  // namespace
}  // namespace zib::program
