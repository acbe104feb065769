// DOS processes: the PSP and environment a program starts with, how it ends, and what stays behind.
#include <deque>

#include "support/dos_fixture.h"

namespace zib::pc::testing {
namespace {

using Ending = Dos::Ending;

std::string tail_of(const Memory& mem, std::uint16_t psp) {
  std::string s;
  std::uint8_t n = mem.read8(psp, psp::kTail);
  for (std::uint8_t i = 0; i < n; ++i)
    s.push_back(static_cast<char>(mem.read8(psp, static_cast<std::uint16_t>(psp::kTail + 1 + i))));
  return s;
}

TEST_F(DosTest, ProgramStartsWithTailAndEnvironmentCarryingItsPath) {
  std::string tail, path, strings;
  std::uint8_t tail_end = 0;
  std::uint16_t count = 0;
  dos.register_program({"TOOL", "C:\\BIN\\TOOL.EXE", 0x100, [&](Machine& mm, Dos&, std::uint16_t psp) {
                          tail = tail_of(mm.memory, psp);
                          tail_end =
                              mm.memory.read8(psp, static_cast<std::uint16_t>(psp::kTail + 1 + tail.size()));
                          // As a program finds its path: past the NUL that follows a NUL, and the count.
                          std::uint16_t env = mm.memory.read16(psp, psp::kEnvironment);
                          std::uint16_t off = 0;
                          while (!(mm.memory.read8(env, off) == 0 && mm.memory.read8(env, off + 1) == 0)) {
                            strings.push_back(static_cast<char>(mm.memory.read8(env, off)));
                            ++off;
                          }
                          count = mm.memory.read16(env, static_cast<std::uint16_t>(off + 2));
                          path = mm.memory.read_asciiz(env, static_cast<std::uint16_t>(off + 4));
                        }});
  dos.install_images();
  Dos::ExecResult result{DosError::kInvalidFunction};
  run([&](Machine&, Dos& d, std::uint16_t) { result = d.exec("c:\\bin\\tool.exe", " 2 s"); });
  EXPECT_EQ(result.error, DosError::kNone);
  EXPECT_EQ(tail, " 2 s");
  EXPECT_EQ(tail_end, 0x0D);
  EXPECT_EQ(strings, std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "PATH=C:\\DOS;C:\\ZIB");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(path, "C:\\BIN\\TOOL.EXE");
}

TEST_F(DosTest, ResidentProgramKeepsItsMemoryAndVectorsNormalEndFreesEverything) {
  constexpr FarPtr kTickHandler{0x9000, 0x0100};
  int ticks = 0;
  std::uint16_t resident_psp = 0;
  std::vector<std::uint16_t> later_psps;
  dos.register_program({"RES", "C:\\RES.COM", 0x1000, [&](Machine& mm, Dos&, std::uint16_t psp) {
                          resident_psp = psp;
                          DosCaller d(mm, psp);
                          Registers r;
                          r.ds = kTickHandler.segment;
                          r.dx = kTickHandler.offset;
                          mm.cpu.define_code(kTickHandler, [&](Registers&) { ++ticks; });
                          d.call(DosCaller::ax_of(int21::kSetInterruptVector, 0x1C), r);
                          d.open("C:\\RES.COM", 0);  // a resident program's files stay open
                          r.dx = 0x40;
                          d.call(DosCaller::ax_of(int21::kKeepResident, 3), r);
                          ADD_FAILURE() << "31h returned";
                        }});
  dos.register_program({"ONE", "C:\\ONE.COM", 0x1000, [&](Machine& mm, Dos&, std::uint16_t psp) {
                          later_psps.push_back(psp);
                          DosCaller d(mm, psp);
                          // Leaves its handles open: ending the program closes them.
                          for (int i = 0; i < 15; ++i) EXPECT_FALSE(d.open("C:\\ONE.COM", 0).carry());
                          d.call(DosCaller::ax_of(int21::kTerminateWithCode, 7));
                        }});
  dos.install_images();
  std::vector<Dos::ExecResult> results;
  int ticks_before_exit = -1;
  run(
      [&](Machine&, Dos& d, std::uint16_t) {
        results.push_back(d.exec("C:\\RES.COM", " 1"));
        for (int i = 0; i < 3; ++i) results.push_back(d.exec("C:\\ONE.COM", ""));
        ticks_before_exit = ticks;
        for (;;) {
          d.machine().cpu.sti();
          d.machine().cpu.halt();
        }
      },
      seconds(2));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].ending, Ending::kResident);
  EXPECT_EQ(results[0].return_code, 3);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(results[i].ending, Ending::kNormal);
    EXPECT_EQ(results[i].return_code, 7);
  }
  EXPECT_EQ(m.cpu.vector(0x1C), kTickHandler);
  EXPECT_GT(ticks, ticks_before_exit + 30)
      << "the resident handler runs on every tick after its program ended";
  // The next program loads above the resident one, and each normal end gives all its memory back.
  ASSERT_EQ(later_psps.size(), 3u);
  EXPECT_GE(later_psps[0], resident_psp + 0x40);
  EXPECT_EQ(later_psps[1], later_psps[0]);
  EXPECT_EQ(later_psps[2], later_psps[0]);
}

TEST_F(DosTest, ExecOfAMissingOrUnbuiltProgramFails) {
  dos.register_program({"LATER", "C:\\LATER.EXE", 0x100, {}});
  dos.install_images();
  std::vector<DosError> errors;
  run([&](Machine&, Dos& d, std::uint16_t) {
    errors.push_back(d.exec("C:\\NONE.EXE", "").error);
    errors.push_back(d.exec("C:\\NODIR\\NONE.EXE", "").error);
    errors.push_back(d.exec("C:\\LATER.EXE", "").error);
  });
  EXPECT_EQ(errors,
            (std::vector{DosError::kFileNotFound, DosError::kPathNotFound, DosError::kInvalidFormat}));
  EXPECT_TRUE(std::filesystem::exists(dir.path / "later.exe"));
}

// A keyboard service that hands out keys the test thread queues, and a screen that records text.
struct FakeConsole {
  std::deque<std::uint16_t> keys;
  std::string shown;
  explicit FakeConsole(Machine& m) {
    m.cpu.set_vector(0x16, m.cpu.define_code({0xF100, 0}, [this](Registers& r) {
      if (r.ah() == 0x01) {
        r.set_zero(keys.empty());
        if (!keys.empty()) r.ax = keys.front();
      } else if (r.ah() == 0x00) {
        r.ax = keys.front();
        keys.pop_front();
      }
    }));
    m.cpu.set_vector(0x10, m.cpu.define_code({0xF100, 0x10}, [this](Registers& r) {
      if (r.ah() == 0x0E) shown.push_back(static_cast<char>(r.al()));
    }));
  }
  void type(std::string_view s) {
    for (char c : s) keys.push_back(static_cast<std::uint8_t>(c));
  }
};

TEST_F(DosTest, ConsoleInputWaitsInsideDosAndRaisesTheIdleInterrupt) {
  FakeConsole console(m);
  int idle_calls = 0;
  int idle_calls_outside_dos = 0;
  FarPtr previous_idle = m.cpu.vector(0x28);
  m.cpu.set_vector(0x28, m.cpu.define_code({0x9000, 0}, [&](Registers& r) {
    ++idle_calls;
    if (dos.indos() == 0) ++idle_calls_outside_dos;
    m.cpu.chain(previous_idle, r);
  }));
  std::string line;
  std::uint8_t indos_after = 0xFF;
  run(
      [&](Machine& mm, Dos&, std::uint16_t psp) {
        DosCaller d(mm, psp);
        Registers r = d.call(DosCaller::ax_of(int21::kGetInDosAddress));
        FarPtr indos{r.es, r.bx};
        mm.memory.write8(d.seg, DosCaller::kBuffer, 6);
        r.ds = d.seg;
        r.dx = DosCaller::kBuffer;
        d.call(DosCaller::ax_of(int21::kBufferedInput), r);
        std::uint8_t n = mm.memory.read8(d.seg, DosCaller::kBuffer + 1);
        for (std::uint8_t i = 0; i <= n; ++i)
          line.push_back(static_cast<char>(
              mm.memory.read8(d.seg, static_cast<std::uint16_t>(DosCaller::kBuffer + 2 + i))));
        indos_after = mm.memory.read8(indos.segment, indos.offset);
      },
      seconds(1));
  EXPECT_GT(idle_calls, 15) << "INT 28h is raised over and over while DOS waits";
  EXPECT_EQ(idle_calls_outside_dos, 0);
  EXPECT_EQ(dos.indos(), 1);
  EXPECT_TRUE(line.empty());

  console.type("AB\bCDEFG\r");  // one character too many for the buffer: it rings instead
  m.run_until(seconds(2));
  EXPECT_EQ(line, "ACDEF\r");
  EXPECT_EQ(console.shown, "AB\b \bCDEF\a\r");
  EXPECT_EQ(indos_after, 0);
}

TEST_F(DosTest, DefaultHandlersAndVectors) {
  run([&](Machine& mm, Dos&, std::uint16_t psp) {
    DosCaller d(mm, psp);
    Registers r;
    r.ds = 0x1234;
    r.dx = 0x5678;
    d.call(DosCaller::ax_of(int21::kSetInterruptVector, 0x60), r);
    r = d.call(DosCaller::ax_of(int21::kGetInterruptVector, 0x60));
    EXPECT_EQ(FarPtr(r.es, r.bx), FarPtr(0x1234, 0x5678));
    // The idle and multiplex interrupts have handlers to chain to; they and INT 15h's multitasker
    // calls leave the registers alone.
    EXPECT_NE(mm.cpu.vector(0x28), mm.cpu.vector(0x2F));
    for (std::uint8_t n : {0x28, 0x2F, 0x15}) {
      for (std::uint16_t ax : {0x101B, 0x101C, 0xDE02}) {
        Registers c;
        c.ax = ax;
        c.bx = 0x4321;
        mm.cpu.interrupt(n, c);
        EXPECT_EQ(c.ax, ax);
        EXPECT_EQ(c.bx, 0x4321);
        EXPECT_FALSE(c.carry());
      }
    }
  });
}

TEST(DosClock, DateAndTimeFromTheBootDateAndTheTickCount) {
  TempDir dir;
  // 23:59:58 on the last day of February 1995.
  Machine m(MachineConfig{.boot_seconds = 23 * 3600 + 59 * 60 + 58});
  Dos dos(m, DosConfig{.drive_c = dir.path, .boot_date = {1995, 2, 28}});
  struct Stamp {
    int h, min, s, y, mon, d, weekday;
  };
  std::vector<Stamp> stamps;
  auto stamp = [&](Machine& mm) {
    Registers t, dt;
    t.ax = DosCaller::ax_of(int21::kGetSystemTime);
    mm.cpu.interrupt(0x21, t);
    dt.ax = DosCaller::ax_of(int21::kGetSystemDate);
    mm.cpu.interrupt(0x21, dt);
    stamps.push_back({t.ch(), t.cl(), t.dh(), dt.cx, dt.dh(), dt.dl(), dt.al()});
  };
  m.start([&] {
    dos.run_shell([&](Machine& mm, Dos&, std::uint16_t) {
      stamp(mm);
      while (mm.now() < seconds(3.5)) {
        mm.cpu.sti();
        mm.cpu.halt();
      }
      stamp(mm);
    });
  });
  m.run_until(seconds(4));
  m.stop();
  ASSERT_EQ(stamps.size(), 2u);
  EXPECT_EQ((std::vector<int>{stamps[0].h, stamps[0].min, stamps[0].s, stamps[0].y, stamps[0].mon,
                              stamps[0].d, stamps[0].weekday}),
            (std::vector<int>{23, 59, 58, 1995, 2, 28, 2}));
  EXPECT_EQ((std::vector<int>{stamps[1].h, stamps[1].min, stamps[1].s, stamps[1].y, stamps[1].mon,
                              stamps[1].d, stamps[1].weekday}),
            (std::vector<int>{0, 0, 1, 1995, 3, 1, 3}));
}

}  // namespace
}  // namespace zib::pc::testing
