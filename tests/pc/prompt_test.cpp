// The prompt as a person uses it, through the real keyboard and video BIOS.
#include "pc/dos/prompt.h"

#include "support/dos_fixture.h"

namespace zib::pc::testing {
namespace {

// Drives the DOS command prompt on a simulated machine by queued keystrokes and judges it by the
// text left on the 25-row screen and by DOS's state. A test boots the shell as the machine's
// foreground program, queues text, then advances simulated time with run_until before it looks at
// anything. Nothing typed shows until time has moved far enough for the keys and the command.
// Expected row numbers count from a cleared screen, so they depend on every line printed before
// them.
class PromptTest : public DosTest {
 protected:
  void boot(PromptOptions options = {}) {
    register_tools(dos);
    dos.install_images();
    // The options are captured by value because the parameter is gone once boot returns, while the
    // shell goes on running during later run_until calls.
    m.start([this, options] { dos.run_shell(command_prompt(options)); });
  }
  // Types the text from now on; "\r" is Enter, "\t" Tab, "\x03" Ctrl+C and "\x13" F3.
  void type(std::string_view text) {
    // Keys are timed from the current instant, so two calls with no run_until between them would
    // start at the same moment and overlap.
    Ticks t = m.now();
    for (char c : text) {
      KeyStroke k;
      if (c == '\r')
        k = {scan::kEnter, 0};
      else if (c == '\t')
        k = {scan::kTab, 0};
      else if (c == '\x03')
        k = {0x2E, mod::kCtrl};
      else if (c == '\x13')
        k = {static_cast<std::uint8_t>(scan::kF1 + 2), 0};
      else
        k = *keystroke_for(c);
      // The time returned for one key is the start of the next, which keeps the strokes in order.
      t = m.keyboard.type_at(t, k);
    }
  }
  std::string screen() {
    std::string all;
    for (int r = 0; r < 25; ++r) all += row(r) + "\n";
    return all;
  }
  std::string row(int r) {
    std::string s = m.video.row_text(r);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(PromptTest, ResidentProgramStaysLiveAfterThePromptHasTakenOver) {
  constexpr FarPtr kHook{0x9000, 0x0200};
  int ticks = 0;
  dos.register_program({"TSR", "C:\\TSR.COM", 0x800, [&](Machine& mm, Dos&, std::uint16_t psp) {
                          mm.cpu.define_code(kHook, [&](Registers&) { ++ticks; });
                          Registers r;
                          r.ax = DosCaller::ax_of(int21::kSetInterruptVector, 0x1C);
                          r.ds = kHook.segment;
                          r.dx = kHook.offset;
                          mm.cpu.interrupt(0x21, r);
                          r.ax = DosCaller::ax_of(int21::kKeepResident, 3);
                          // The resident size is in 16-byte paragraphs: 0x20 keeps 512 bytes.
                          r.dx = 0x20;
                          (void)psp;
                          mm.cpu.interrupt(0x21, r);
                        }});
  boot();
  m.run_until(milliseconds(100));
  type("tsr\r");
  m.run_until(seconds(1));
  EXPECT_EQ(row(0), "C:\\>tsr");
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "C:\\>") << "the prompt is back";
  // Counting from here leaves out ticks taken while the program was still loading. The timer runs
  // at about 18.2 Hz, so the next two seconds give about 36.4 ticks, hence the bound of 36.
  int at_prompt = ticks;
  m.run_until(seconds(3));
  EXPECT_GE(ticks - at_prompt, 36) << "the hook still runs on every tick";
  EXPECT_EQ(dos.indos(), 1) << "the prompt waits in DOS's console input";
}

TEST_F(PromptTest, BuiltInCommandsAndPrograms) {
  // The literal is split after \x1A because the "a" of "after" is a hex digit and would otherwise
  // be read as part of the escape.
  dir.write("zib/readme.txt", std::string("line one\r\nline\ttwo\r\n\x1A"
                                          "after the end",
                                          33));
  boot({.autoexec = {"cd \\zib"}});
  m.run_until(milliseconds(100));
  EXPECT_EQ(row(0), "C:\\>cd \\zib");
  EXPECT_EQ(row(2), "C:\\ZIB>");
  type("type readme.txt\r");
  m.run_until(seconds(1));
  // Row 2 holds the typed command, so output starts at row 3. Row 5 is the blank line before the
  // new prompt; text printed from beyond the mark would disturb it.
  EXPECT_EQ(row(3), "line one");
  EXPECT_EQ(row(4), "line    two") << "a tab goes to the next eighth column";
  EXPECT_EQ(row(6), "C:\\ZIB>") << "TYPE stops at the end-of-file mark";
  type("nothing\r");
  m.run_until(seconds(2));
  EXPECT_EQ(row(7), "Bad command or file name");
  type("cls\r");
  m.run_until(seconds(3));
  EXPECT_EQ(row(0), "C:\\ZIB>");
  EXPECT_EQ(row(1), "");
  // The PC's primary shell ignores EXIT: the prompt comes back and DOS still waits for a line.
  type("exit\r");
  m.run_until(seconds(4));
  EXPECT_FALSE(m.foreground_done());
  EXPECT_EQ(row(0), "C:\\ZIB>exit");
  EXPECT_EQ(row(2), "C:\\ZIB>");
  EXPECT_EQ(dos.indos(), 1);
}

TEST_F(PromptTest, ToolsRunOutsideAndInsideDos) {
  int idle_calls = 0;
  // The old vector must be read before it is replaced, so that the counting handler can pass each
  // call on to it.
  FarPtr previous = m.cpu.vector(0x28);
  m.cpu.set_vector(0x28, m.cpu.define_code({0x9000, 0}, [&](Registers& r) {
    ++idle_calls;
    m.cpu.chain(previous, r);
  }));
  boot();
  m.run_until(milliseconds(100));
  type("busy 2\r");
  m.run_until(seconds(1));
  EXPECT_EQ(dos.indos(), 0);
  // The program started soon after 0.1 s and lasts two seconds, so the samples at 1 s and 2 s both
  // fall inside it.
  int idle = idle_calls;
  m.run_until(seconds(2));
  EXPECT_EQ(idle_calls, idle) << "no INT 28h while a program runs";
  m.run_until(seconds(3));
  EXPECT_EQ(dos.indos(), 1) << "back at the prompt";

  type("doswait 3\r");
  m.run_until(seconds(4));
  EXPECT_EQ(dos.indos(), 1);
  // The call runs from about 3 s to a little past 6 s: 4 s and 5.5 s lie within it, 7.5 s after
  // it.
  idle = idle_calls;
  m.run_until(seconds(5.5));
  EXPECT_EQ(idle_calls, idle) << "a long DOS call raises no INT 28h";
  m.run_until(seconds(7.5));
  EXPECT_EQ(dos.printed_bytes(), 300u);
  EXPECT_GT(idle_calls, idle) << "back at the prompt's console input";
}

// Both arguments are valid floating-point text to the C library, so checking only that they parse
// would let them through.
TEST_F(PromptTest, ToolTimesThatAreNoNumberOfSecondsTakeTheDefault) {
  boot();
  m.run_until(milliseconds(100));
  type("doswait nan\r");
  m.run_until(seconds(1));
  EXPECT_EQ(dos.printed_bytes(), 0u);
  EXPECT_EQ(dos.indos(), 1) << "nothing to print: back at the prompt";
  type("busy 1e300\r");
  m.run_until(seconds(3));
  EXPECT_EQ(dos.indos(), 0) << "longer than the clock counts: busy for good";
}

// What a person types at the prompt and what the screen then shows, one case after another on one
// machine (each case starts on a cleared screen).
TEST_F(PromptTest, TypedLines) {
  std::string tail_seen;
  dos.register_program({"TAIL", "C:\\DOS\\TAIL.COM", 0x100, [&](Machine& mm, Dos&, std::uint16_t psp) {
                          // The tail is stored as a length byte followed by that many characters.
                          std::uint8_t n = mm.memory.read8(psp, psp::kTail);
                          tail_seen.clear();
                          for (std::uint8_t i = 0; i < n; ++i)
                            tail_seen.push_back(static_cast<char>(
                                mm.memory.read8(psp, static_cast<std::uint16_t>(psp::kTail + 1 + i))));
                        }});
  dir.write("autoexec.bat", "ZIB 1\r\n");
  dir.write("zib/notebook.dbf", "x");
  dir.write("dos/tail.com", "x");
  boot();
  struct Case {
    std::string_view typed;
    std::vector<std::string_view> shown;  // each somewhere on the screen
    std::vector<std::string_view> not_shown = {};
  };
  // Order matters, since the clock carries over. The first date case needs the starting date, the
  // next moves it to 2026, and the 1979 case ends by restoring 08-18-94. A final bare Enter
  // answers the "Enter new" question without changing anything. The tail case comes last because
  // its result is checked after the loop.
  const Case cases[] = {
      {"dir *.bat\r", {"AUTOEXEC BAT"}, {"ZIB          <DIR>"}},
      {"dir autoexec.bat\r", {"AUTOEXEC BAT", "1 File(s)"}},
      {"dir autoexec\r", {"AUTOEXEC BAT"}},
      {"dir \\zib\\*.db?\r", {"Directory of  C:\\ZIB", "NOTEBOOK DBF"}, {"ZIB      EXE"}},
      {"dir zib\\n?tebook.*\r", {"NOTEBOOK DBF"}},
      {"dir *.xyz\r", {"File not found"}},
      {"dir nowhere\\*.*\r", {"File not found"}},
      {"echo Hello,  world \r", {"\nHello,  world\n"}},
      {"echo\r", {"ECHO is on"}},
      {"date\r\r", {"Current date is Thu 08-18-1994", "Enter new date (mm-dd-yy):"}},
      {"date 12-24-26\rdate\r\r", {"Current date is Thu 12-24-2026"}},
      {"date 2-30-94\r\r", {"Invalid date\nEnter new date (mm-dd-yy):"}},
      {"date 1-1-1979\r08-18-94\rdate\r\r", {"Invalid date", "Current date is Thu 08-18-1994"}},
      {"time 13:05\rtime\r\r", {"Current time is 13:05:0", "Enter new time:"}},
      {"time 24:00\r\r", {"Invalid time"}},
      {"time 7\rtime\r\r", {"Current time is  7:00:0"}},
      {"ver\r\x13\r", {"C:\\>ver\n\nDOS Version 3.30\n\nC:\\>ver\n"}},
      {"vex\x13\r", {"C:\\>vex\n"}, {"C:\\>vexr"}},  // the template is the last line: "ver" again
      {"dir\x03", {"C:\\>dir^C\nC:\\>"}, {"Volume"}},
      {"tail\t1\r", {}},
  };
  for (const auto& c : cases) {
    type("cls\r");
    m.run_until(m.now() + seconds(0.5));
    type(c.typed);
    // Longer input gets more time: the seven keys of "tail\t1\r" allow 1.7 seconds.
    m.run_until(m.now() + seconds(1 + 0.1 * static_cast<double>(c.typed.size())));
    // Joining the trimmed rows with newlines lets an expected text span rows or pin a line's start
    // and end.
    std::string text = screen();
    for (auto want : c.shown)
      EXPECT_NE(text.find(want), std::string::npos) << c.typed << " shows " << want << ":\n" << text;
    for (auto unwanted : c.not_shown)
      EXPECT_EQ(text.find(unwanted), std::string::npos) << c.typed << ":\n" << text;
  }
  EXPECT_EQ(tail_seen, "\t1") << "a Tab ends the command's name and stays in its tail";
  type("tail   \r");
  m.run_until(m.now() + seconds(1));
  EXPECT_EQ(tail_seen, "   ") << "trailing blanks reach the program";
  type("echo off\r");
  m.run_until(m.now() + seconds(1));
  // The screen still holds the earlier prompt and command, so it must be cleared before an empty
  // row 0 proves anything.
  type("cls\r");
  m.run_until(m.now() + seconds(1));
  EXPECT_EQ(row(0), "") << "no prompt with ECHO OFF";
}

}  // namespace
}  // namespace zib::pc::testing
