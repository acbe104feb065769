// The prompt as a person uses it, through the real keyboard and video BIOS.
#include "pc/dos/prompt.h"

#include "support/dos_fixture.h"

namespace zib::pc::testing {
namespace {

class PromptTest : public DosTest {
 protected:
  void boot(PromptOptions options = {}) {
    register_tools(dos);
    dos.install_images();
    m.start([this, options] { dos.run_shell(command_prompt(options)); });
  }
  // Types the text from now on; a "\r" is the Enter key.
  void type(std::string_view text) {
    Ticks t = m.now();
    for (char c : text) t = m.keyboard.type_at(t, c == '\r' ? KeyStroke{scan::kEnter, 0} : *keystroke_for(c));
  }
  std::string row(int r) {
    std::string s = m.video.row_text(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(PromptTest, ResidentProgramStaysLiveAfterThePromptHasTakenOver) {
  constexpr FarPtr kHook{0x9000, 0x0200};
  int ticks = 0;
  dos.register_program({"TSR", "C:\\TSR.COM", 0x800, [&](Machine& mm, Dos&, std::uint16_t psp) {
                          mm.cpu.define_code(kHook, [&](Registers&) { ++ticks; });
                          Registers r;
                          r.ax = 0x251C;
                          r.ds = kHook.segment;
                          r.dx = kHook.offset;
                          mm.cpu.interrupt(0x21, r);
                          r.ax = 0x3103;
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
  int at_prompt = ticks;
  m.run_until(seconds(3));
  EXPECT_GE(ticks - at_prompt, 36) << "the hook still runs on every tick";
  EXPECT_EQ(dos.indos(), 1) << "the prompt waits in DOS's console input";
}

TEST_F(PromptTest, BuiltInCommandsAndPrograms) {
  dir.write("zib/readme.txt", std::string("line one\r\nline\ttwo\r\n\x1A"
                                          "after the end",
                                          33));
  boot({.autoexec = {"cd \\zib"}});
  m.run_until(milliseconds(100));
  EXPECT_EQ(row(0), "C:\\>cd \\zib");
  EXPECT_EQ(row(2), "C:\\ZIB>");
  type("type readme.txt\r");
  m.run_until(seconds(1));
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
  type("exit\r");
  m.run_until(seconds(4));
  EXPECT_TRUE(m.foreground_done());
}

TEST_F(PromptTest, ToolsRunOutsideAndInsideDos) {
  int idle_calls = 0;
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
  int idle = idle_calls;
  m.run_until(seconds(2));
  EXPECT_EQ(idle_calls, idle) << "no INT 28h while a program runs";
  m.run_until(seconds(3));
  EXPECT_EQ(dos.indos(), 1) << "back at the prompt";

  type("doswait 3\r");
  m.run_until(seconds(4));
  EXPECT_EQ(dos.indos(), 1);
  idle = idle_calls;
  m.run_until(seconds(5.5));
  EXPECT_EQ(idle_calls, idle) << "a long DOS call raises no INT 28h";
  m.run_until(seconds(7.5));
  EXPECT_EQ(dos.printed_bytes(), 300u);
  EXPECT_GT(idle_calls, idle) << "back at the prompt's console input";
}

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

}  // namespace
}  // namespace zib::pc::testing
