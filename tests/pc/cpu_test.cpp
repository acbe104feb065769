// Where the CPU takes hardware interrupts while it waits (HLT) and while it works (a long service),
// and its loop of port reads.
#include "pc/cpu.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"

namespace zib::pc {
namespace {

// A key that arrived while interrupts were off is served the moment HLT is reached with them on,
// not at the next timer tick.
TEST(Cpu, HaltTakesARequestAlreadyWaitingWithoutLettingTimePass) {
  Machine m;
  Ticks halted_at = 0, served_at = 0;
  FarPtr bios_keyboard = m.cpu.vector(0x09);
  m.cpu.set_vector(0x09, m.cpu.define_code({0x5000, 0}, [&](Registers& r) {
    served_at = m.cpu.now();
    m.cpu.chain(bios_keyboard, r);
  }));
  m.scheduler.at(milliseconds(1), [&] { m.keyboard.press(scan::kEsc); });
  m.start([&] {
    m.cpu.cli();
    m.cpu.spend(milliseconds(2));
    m.cpu.sti();
    halted_at = m.cpu.now();
    m.cpu.halt();
  });
  m.run_until(milliseconds(20));
  EXPECT_EQ(served_at, halted_at);
}

// Long work with interrupts enabled is interrupted by every tick that falls in it, and resumes for
// the time it had left.
TEST(Cpu, LongWorkWithInterruptsEnabledServesEveryTick) {
  Machine m;
  Ticks done_at = 0;
  std::uint32_t ticks = 0;
  m.start([&] {
    m.cpu.spend(seconds(1));
    done_at = m.cpu.now();
    ticks = m.bios.tick_count();
  });
  m.run_until(seconds(2));
  EXPECT_EQ(ticks, 18u);
  EXPECT_EQ(m.pic.lost_requests(0), 0u);
  EXPECT_GT(done_at, seconds(1)) << "the handlers' own time comes on top of the work";
  EXPECT_LT(done_at, seconds(1) + milliseconds(1));
}

// What a loop of port reads did: its result, when it ended, and when each timer tick was taken.
struct PollRun {
  Cpu::Poll poll;
  Ticks ended = 0;
  std::vector<Ticks> ticks;
  std::uint64_t tapped = 0;
};

struct PollCase {
  const char* what;
  MachineClass mc;
  std::uint16_t port;
  std::uint8_t mask, want;
  std::uint32_t limit;
  bool gate_open;
  bool interrupts;
  bool tap;
};

// Channel 2 at the alert burst's divisor behind port 61h (62h on the XT), then the loop from the
// middle of a timer tick: through poll(), or as `limit` calls of in().
PollRun poll_channel2(const PollCase& c, bool with_poll) {
  Machine m({.machine_class = c.mc});
  PollRun run;
  FarPtr bios_timer = m.cpu.vector(0x08);
  m.cpu.set_vector(0x08, m.cpu.define_code({0x5000, 0}, [&](Registers& r) {
    run.ticks.push_back(m.cpu.now());
    m.cpu.chain(bios_timer, r);
  }));
  if (c.tap) m.cpu.on_port_access([&](const Cpu::PortAccess& a) { run.tapped += a.port == c.port; });
  m.start([&] {
    Cpu& cpu = m.cpu;
    cpu.out(Pit::kControlPort, 0xB6);
    cpu.out(Pit::kChannel2Port, 0x00);  // 512
    cpu.out(Pit::kChannel2Port, 0x02);
    cpu.out(SystemPort::kPortB, c.gate_open ? SystemPort::kGate2 : 0);
    cpu.spend(timer_ticks(1) / 2);
    if (!c.interrupts) cpu.cli();
    run.tapped = 0;
    if (with_poll) {
      run.poll = cpu.poll(c.port, c.mask, c.want, c.limit);
    } else {
      while (run.poll.reads < c.limit && !run.poll.found) {
        run.poll.value = cpu.in(c.port);
        ++run.poll.reads;
        run.poll.found = (run.poll.value & c.mask) == c.want;
      }
    }
    run.ended = cpu.now();
    cpu.sti();
  });
  m.run_until(seconds(2));
  EXPECT_TRUE(m.foreground_done());
  return run;
}

// The loop gives what as many reads give: the same reads, values, end and ticks taken at the same
// instants, whether the reads find their bits at once, after a long wait across ticks, or never.
TEST(Cpu, PollIsThatManyReadsOfThePort) {
  constexpr std::uint8_t kOut2 = SystemPort::kOut2, kRefresh = SystemPort::kRefresh;
  const PollCase cases[] = {
      {"OUT2 high, AT", MachineClass::AT, SystemPort::kPortB, kOut2, kOut2, 100000, true, true, false},
      {"OUT2 low, AT", MachineClass::AT, SystemPort::kPortB, kOut2, 0, 100000, true, false, false},
      {"OUT2 low, XT", MachineClass::XT, SystemPort::kPortC, kOut2, 0, 100000, true, true, false},
      {"refresh toggle, AT", MachineClass::AT, SystemPort::kPortB, kRefresh | kOut2, kRefresh, 100000, true,
       true, false},
      {"gate shut, across ticks", MachineClass::AT, SystemPort::kPortB, kOut2, 0, 300000, false, true, false},
      {"gate shut, interrupts off", MachineClass::XT, SystemPort::kPortC, kOut2, 0, 300000, false, false,
       false},
      {"gate shut, tapped", MachineClass::AT, SystemPort::kPortB, kOut2, 0, 30000, false, true, true},
      {"no reads", MachineClass::AT, SystemPort::kPortB, kOut2, 0, 0, false, true, false},
  };
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.what);
    PollRun looped = poll_channel2(c, false), polled = poll_channel2(c, true);
    EXPECT_EQ(polled.poll.value, looped.poll.value);
    EXPECT_EQ(polled.poll.reads, looped.poll.reads);
    EXPECT_EQ(polled.poll.found, looped.poll.found);
    EXPECT_EQ(polled.ended, looped.ended);
    EXPECT_EQ(polled.ticks, looped.ticks);
    EXPECT_EQ(polled.poll.found, c.gate_open);
    if (c.tap) {
      EXPECT_EQ(polled.tapped, polled.poll.reads) << "the tap sees every read";
    }
  }
  PollCase across = cases[4];
  EXPECT_GT(poll_channel2(across, true).ticks.size(), 2u) << "the long wait spans ticks";
}

}  // namespace
}  // namespace zib::pc
