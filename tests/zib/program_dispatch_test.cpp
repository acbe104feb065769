// The tick, idle and multiplex hooks on a bare machine, wired as the installer wires them, with the
// routines they start replaced by recorders.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/bios.h"
#include "pc/machine.h"
#include "zib/core/resident_image.h"
#include "zib/program/dispatch.h"

namespace zib::program {
namespace {

using namespace core;

constexpr std::uint16_t kPsp = 0x1000;
constexpr pc::FarPtr kInDos{0x0070, 0x0010};

struct Call {
  std::string routine;
  pc::Ticks at;
  bool interrupts;
  std::uint8_t in_service;  // the PIC's in-service register
};

// The recorders are plain functions, as the dispatch table holds them.
struct Recorder {
  static inline pc::Machine* machine = nullptr;
  static inline std::vector<Call> calls;
  static inline bool dial_ends = false;
  // What a task does while it runs, with interrupts enabled (ticks nest inside it).
  static inline std::function<void()> record_body, window_body;

  static void note(const char* name) {
    calls.push_back({name, machine->now(), machine->cpu.interrupts_enabled(), machine->pic.isr()});
  }
  static void dial_step(pc::Cpu&, ResidentState& s) {
    note("dial");
    if (dial_ends) s.dial_state = DialState::idle;
  }
  static void record_call(pc::Cpu&, ResidentState&) {
    note("record");
    if (auto body = std::exchange(record_body, nullptr)) body();
    note("record end");
  }
  static void run_window(pc::Cpu&, ResidentState& s) {
    note("window");
    if (auto body = std::exchange(window_body, nullptr)) body();
    note("window end");
    s.window_state = WindowState::closed;
  }
  static void hold_tick(pc::Cpu&, ResidentState&) { note("hold"); }
};
constexpr TickRoutines kRecorders{Recorder::dial_step, Recorder::record_call, Recorder::run_window,
                                  Recorder::hold_tick};

class Dispatch : public ::testing::Test {
 protected:
  Dispatch() : s(load_resident_state(m.memory, kPsp)) {
    Recorder::machine = &m;
    Recorder::calls.clear();
    Recorder::dial_ends = false;
    Recorder::record_body = Recorder::window_body = nullptr;
    s.indos_ptr = kInDos;
    auto& cpu = m.cpu;
    auto& st = s;
    s.prev_timer = cpu.vector(0x08);
    cpu.set_vector(0x08,
                   cpu.define_code(entry_address(kPsp, Entry::timer_hook),
                                   [&cpu, &st](pc::Registers& r) { timer_hook(cpu, st, r, kRecorders); }));
    s.prev_idle = cpu.vector(0x28);
    cpu.set_vector(0x28,
                   cpu.define_code(entry_address(kPsp, Entry::idle_hook),
                                   [&cpu, &st](pc::Registers& r) { idle_hook(cpu, st, r, kRecorders); }));
  }

  void set_indos(std::uint8_t v) { m.memory.write8(kInDos.segment, kInDos.offset, v); }
  // Runs to the middle of the tick after tick n (ticks come at whole multiples of 65536 clocks).
  void run_past_tick(pc::Ticks n) { m.run_until(pc::timer_ticks(n) + pc::timer_ticks(1) / 2); }
  std::vector<std::string> routines() const {
    std::vector<std::string> names;
    for (auto& c : Recorder::calls) names.push_back(c.routine);
    return names;
  }

  pc::Machine m;
  ResidentState& s;
};

TEST_F(Dispatch, TickRunsItsStepsInOrderThenTheBiosTick) {
  s.dial_state = DialState::tone_wait;
  s.number_pending = 1;
  s.window_state = WindowState::requested;
  s.line_held = 1;
  Recorder::dial_ends = true;  // the dial ends in this tick's step: the hold step runs in it
  run_past_tick(1);

  EXPECT_EQ(routines(),
            (std::vector<std::string>{"dial", "record", "record end", "window", "window end", "hold"}));
  const auto& c = Recorder::calls;
  // The dial step runs as the interrupt came in; each deferred task after its early EOI with
  // interrupts enabled; the rest of the tick with interrupts disabled again.
  EXPECT_FALSE(c[0].interrupts);
  EXPECT_EQ(c[0].in_service, 0x01);
  EXPECT_TRUE(c[1].interrupts);
  EXPECT_EQ(c[1].in_service, 0x00);
  EXPECT_TRUE(c[3].interrupts);
  EXPECT_FALSE(c[5].interrupts);
  EXPECT_EQ(m.pic.peek(0x20), m.pic.irr()) << "the in-service read leaves the IRR selected";
  EXPECT_EQ(s.number_pending, 0);
  EXPECT_EQ(s.window_state, WindowState::closed);
  EXPECT_EQ(s.ring_gap_ticks, 89);
  EXPECT_EQ(m.bios.tick_count(), 1u);  // the previous handler ran: the BIOS counted the tick
}

TEST_F(Dispatch, DialInProgressKeepsTheHoldStepOut) {
  s.dial_state = DialState::watch;
  s.line_held = 1;
  run_past_tick(2);
  EXPECT_EQ(routines(), (std::vector<std::string>{"dial", "dial"}));
}

TEST_F(Dispatch, RingGapCountsDownOnEveryTickAndWraps) {
  s.ring_edge_count = 5;
  run_past_tick(89);
  EXPECT_EQ(s.ring_gap_ticks, 1);
  EXPECT_EQ(s.ring_edge_count, 5);
  run_past_tick(90);
  EXPECT_EQ(s.ring_gap_ticks, 0);
  EXPECT_EQ(s.ring_edge_count, 0);
  s.ring_edge_count = 7;
  run_past_tick(91);
  EXPECT_EQ(s.ring_gap_ticks, 255);
  run_past_tick(90 + 255);
  EXPECT_EQ(s.ring_gap_ticks, 1);
  EXPECT_EQ(s.ring_edge_count, 7);
  run_past_tick(90 + 256);
  EXPECT_EQ(s.ring_gap_ticks, 0);
  EXPECT_EQ(s.ring_edge_count, 0);
}

TEST_F(Dispatch, RequestWaitsForTheFirstTickWithDosFree) {
  set_indos(1);
  s.number_pending = 1;
  run_past_tick(3);
  EXPECT_TRUE(Recorder::calls.empty());
  EXPECT_EQ(s.number_pending, 1);
  set_indos(0);
  run_past_tick(5);
  ASSERT_EQ(routines(), (std::vector<std::string>{"record", "record end"}));
  EXPECT_GE(Recorder::calls[0].at, pc::timer_ticks(4));
  EXPECT_LT(Recorder::calls[0].at, pc::timer_ticks(5));
}

TEST_F(Dispatch, IdleCallTakesUpARequestWhileDosIsBusy) {
  set_indos(1);
  const pc::Ticks idle_at = pc::timer_ticks(2) + pc::timer_ticks(1) / 3;
  s.window_state = WindowState::requested;
  s.number_pending = 1;
  m.start([&] {
    m.cpu.spend(idle_at - m.cpu.now());  // two ticks pass with DOS busy
    pc::Registers r;
    m.cpu.interrupt(0x28, r);
  });
  run_past_tick(4);
  EXPECT_EQ(routines(), (std::vector<std::string>{"record", "record end", "window", "window end"}));
  EXPECT_GE(Recorder::calls[0].at, idle_at);
  EXPECT_LT(Recorder::calls[2].at, pc::timer_ticks(3));
  EXPECT_EQ(s.number_pending, 0);
  EXPECT_EQ(s.window_state, WindowState::closed);
}

// Ticks nest inside a running task. Neither task starts inside the call-record task; the call-record
// task starts under the open window, as a call that comes while the user reads the window is logged.
TEST_F(Dispatch, OneTaskAtATime) {
  struct Case {
    const char* name;
    bool outer_is_window;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // The window opens in the same tick right after the task; the number waits for the next.
      {"inside the call record",
       false,
       {"record", "record end", "window", "window end", "record", "record end"}},
      {"inside the window", true, {"window", "record", "record end", "window end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder::calls.clear();
    auto during = [&] {
      // Both requests come while the task runs; three ticks pass inside it.
      s.number_pending = 1;
      s.window_state = c.outer_is_window ? WindowState::open : WindowState::requested;
      for (int i = 0; i < 3; ++i) m.cpu.halt();
    };
    (c.outer_is_window ? Recorder::window_body : Recorder::record_body) = during;
    if (c.outer_is_window)
      s.window_state = WindowState::requested;
    else
      s.number_pending = 1;
    pc::Ticks t = m.now();
    m.run_until(t + pc::timer_ticks(8));
    EXPECT_EQ(routines(), c.expected);
    EXPECT_EQ(s.record_task_running, 0);
    EXPECT_EQ(s.number_pending, 0);
    EXPECT_EQ(s.window_state, core::WindowState::closed);
  }
}

// A tick that comes inside another hardware interrupt still in service (the keyboard's, whose
// handler enabled interrupts) starts nothing: the window would wait for keys that IRQ 1 in service
// holds back. The first tick after that handler's end-of-interrupt starts both.
TEST_F(Dispatch, TasksWaitWhileAnotherInterruptIsInService) {
  pc::Ticks eoi_at = 0;
  m.cpu.set_vector(0x09, m.cpu.define_code({0x2000, 0x0200}, [&](pc::Registers&) {
    m.cpu.sti();
    for (int i = 0; i < 3; ++i) m.cpu.halt();
    m.cpu.cli();
    eoi_at = m.now();
    m.cpu.out(0x20, 0x20);
  }));
  s.number_pending = 1;
  s.window_state = core::WindowState::requested;
  m.scheduler.at(pc::timer_ticks(1) / 2, [&] { m.pic.pulse(1); });
  m.start([&] {
    m.cpu.sti();
    while (true) m.cpu.halt();
  });
  run_past_tick(6);
  ASSERT_EQ(routines(), (std::vector<std::string>{"record", "record end", "window", "window end"}));
  EXPECT_GT(eoi_at, pc::timer_ticks(3));
  EXPECT_GT(Recorder::calls[0].at, eoi_at);
  EXPECT_LT(Recorder::calls[0].at, eoi_at + pc::timer_ticks(1));
}

TEST_F(Dispatch, MultiplexCallsReachThePreviousHandlerUnchanged) {
  std::vector<pc::Registers> seen;
  pc::FarPtr previous{0x2000, 0x0100};
  m.cpu.define_code(previous, [&](pc::Registers& r) { seen.push_back(r); });
  s.prev_multiplex = previous;
  auto& cpu = m.cpu;
  auto& st = s;
  cpu.set_vector(0x2F, cpu.define_code(entry_address(kPsp, Entry::multiplex_hook),
                                       [&cpu, &st](pc::Registers& r) { multiplex_hook(cpu, st, r); }));
  std::vector<std::uint8_t> flag_after;
  m.start([&] {
    for (std::uint16_t ax : {kMultitaskerBegin, std::uint16_t{0x1600}, kMultitaskerEnd, kMultitaskerBegin}) {
      pc::Registers r;
      r.ax = ax;
      r.bx = 0x1234;
      r.cx = 0x5678;
      r.dx = 0x9ABC;
      r.si = 1, r.di = 2, r.bp = 3, r.ds = 4, r.es = 5;
      r.flags = pc::flags::kCarry;
      cpu.interrupt(0x2F, r);
      flag_after.push_back(st.multitasker_active);
    }
  });
  m.run_for(pc::milliseconds(1));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(flag_after, (std::vector<std::uint8_t>{1, 1, 0, 1}));
  for (auto& r : seen) {
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.cx, 0x5678);
    EXPECT_EQ(r.dx, 0x9ABC);
    EXPECT_EQ(r.si + r.di + r.bp + r.ds + r.es, 15);
    EXPECT_EQ(r.flags, pc::flags::kCarry);
  }
  EXPECT_EQ(seen[0].ax, kMultitaskerBegin);
  EXPECT_EQ(seen[1].ax, 0x1600);
}

}  // namespace
}  // namespace zib::program
