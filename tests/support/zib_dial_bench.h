// Test bench for the pulse dialer (its tests and benchmark): ZIB's state block in a machine with the
// telephone line on COM1, the tick and serial hooks wired as the installer wires them, the MCR
// tapped, and a foreground program that runs what the test hands it (a dial started through
// start_dial, F10's release), with interrupts enabled as the window runs.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "phone/line.h"
#include "support/mcr_values.h"
#include "support/zib_line_bench.h"
#include "zib/core/resident_image.h"
#include "zib/dialer/pulse_dialer.h"
#include "zib/line/line_event.h"
#include "zib/line/line_hold.h"
#include "zib/program/dispatch.h"

namespace zib::dialer::testing {

using pc::timer_ticks;

inline constexpr std::uint16_t kPsp = 0x1000;
inline constexpr pc::FarPtr kInDos{0x0070, 0x0010};
inline constexpr std::uint16_t kMcr = pc::Uart::kCom1 + pc::uart_reg::kMcr;
inline constexpr std::uint16_t kMsr = pc::Uart::kCom1 + pc::uart_reg::kMsr;

// The deferred tasks need DOS, which this machine has not: a received number stays pending.
inline void no_task(pc::Cpu&, core::ResidentState&) {}
inline constexpr program::TickRoutines kRoutines{dial_step, no_task, no_task, line::hold_tick};

// The dialer's state around one tick.
struct TickView {
  DialState state_before = DialState::idle, state_after = DialState::idle;
  std::uint8_t delay_before = 0;
  std::uint16_t timeout_after = 0;
  // A tick that measured the line: not the one whose time-out ran out.
  bool listening() const {
    return delay_before == 0 && (state_before == DialState::tone_wait || state_before == DialState::watch) &&
           timeout_after != 0;
  }
};

struct DialBench {
  DialBench() : line(m, 1, 5), st(core::load_resident_state(m.memory, kPsp)), tap(m.cpu, m.com(1)) {
    m.ports.claim(kMcr, kMcr, &tap);
    st.mcr_port = kMcr;
    st.msr_port = kMsr;
    st.timer_out_port = 0x61;
    st.indos_ptr = kInDos;
    views.emplace_back();  // ticks count from 1
    st.prev_timer = m.cpu.vector(0x08);
    m.cpu.set_vector(0x08, m.cpu.define_code({0x2000, 0x10}, [this](pc::Registers& r) {
      TickView v{st.dial_state, DialState::idle, st.dial_delay_ticks, 0};
      program::timer_hook(m.cpu, st, r, kRoutines);
      v.state_after = st.dial_state;
      v.timeout_after = st.dial_timeout_ticks;
      views.push_back(v);
    }));
    st.prev_serial = m.cpu.vector(0x0C);
    m.cpu.set_vector(0x0C, m.cpu.define_code({0x2000, 0x20}, [this](pc::Registers& r) {
      ++serial_interrupts;
      line::line_event_handler(m.cpu, st, r);
    }));
    m.pic.write(0x21, 0x00);
    m.com(1).write(pc::Uart::kCom1 + pc::uart_reg::kIer, pc::kIerModemStatus);
    m.com(1).write(kMcr, test_support::mcr_value::kIdle);
    m.com(1).read(kMsr);
    // The foreground program sleeps and runs what the test hands it, with interrupts enabled.
    m.start([this] {
      for (;;) {
        m.cpu.sti();
        m.cpu.halt();
        if (action) std::exchange(action, nullptr)();
      }
    });
  }

  // Runs fn on the machine half-way through tick n.
  void at_tick(long n, std::function<void()> fn) {
    m.scheduler.at(timer_ticks(n) + timer_ticks(1) / 2, [this, fn = std::move(fn)] { action = fn; });
  }
  void run_to_tick(long n) { m.run_until(timer_ticks(n) + timer_ticks(1) * 3 / 4); }

  // Types nothing: fills dial_string as the dial pane leaves it and starts the dial at tick n.
  void dial_at(long n, const std::string& number) {
    start_tick = n;
    at_tick(n, [this, number] {
      st.dial_string.fill(' ');
      std::copy(number.begin(), number.end(), st.dial_string.begin());
      start_dial(m.cpu, st);
    });
  }
  void release_at(long n) {
    at_tick(n, [this] { line::release_line(m.cpu, st); });
  }

  static long tick_of(const line::testing::McrTap::Write& w) {
    return static_cast<long>(w.at / timer_ticks(1));
  }
  // MCR writes from the start of the latest dial on, as (ticks after the start, value).
  std::vector<std::pair<long, int>> mcr_writes() const {
    std::vector<std::pair<long, int>> out;
    for (const auto& w : tap.writes)
      if (tick_of(w) > start_tick) out.emplace_back(tick_of(w) - start_tick, w.value);
    return out;
  }
  // Breaks per digit: a break is 08h followed by 09h on the next tick, and the breaks of one digit
  // follow each other's makes at once.
  std::vector<int> trains() const {
    std::vector<int> out;
    long last_make = -10;
    const auto& w = tap.writes;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
      if (w[i].value != test_support::mcr_value::kIdle || w[i + 1].value != test_support::mcr_value::kHeld ||
          tick_of(w[i + 1]) != tick_of(w[i]) + 1)
        continue;
      if (!out.empty() && tick_of(w[i]) == last_make + 1)
        ++out.back();
      else
        out.push_back(1);
      last_make = tick_of(w[i + 1]);
    }
    return out;
  }
  // Ticks after the start at which the dialer listened.
  std::vector<long> listening_ticks() const {
    std::vector<long> out;
    for (std::size_t t = 1; t < views.size(); ++t)
      if (static_cast<long>(t) > start_tick && views[t].listening())
        out.push_back(static_cast<long>(t) - start_tick);
    return out;
  }
  long tick_where_state_became(DialState s) const {
    for (std::size_t t = static_cast<std::size_t>(start_tick) + 1; t < views.size(); ++t)
      if (views[t].state_after == s && views[t].state_before != s) return static_cast<long>(t) - start_tick;
    return -1;
  }
  // 400 Hz on the line over ticks [from, to) after the start, as the measurements see them.
  void tone_over(long from, long to) {
    pc::Ticks a = timer_ticks(start_tick + from) - timer_ticks(1) / 2;
    pc::Ticks b = timer_ticks(start_tick + to) - timer_ticks(1) / 2;
    m.scheduler.at(a, [this, a, b] {
      line.line_audio().add({a, b, std::vector<phone::Tone>{{400, phone::sine_peak(-10), 0}}});
    });
  }
  // An incoming call now, seized by Autolift: the number ZIB received and queued for the call
  // record, "" when it never saw the call.
  std::string ring_and_receive() {
    phone::IncomingCall call;
    call.number = "7654321";
    call.send_delay = pc::milliseconds(42);  // where this machine's frames read every symbol
    if (!line.place_call(call)) return "line not free";
    m.run_for(pc::seconds(8));
    if (st.number_queue_count == 0) return "";
    const auto& n = st.number_queue[st.number_queue_first];
    return std::string(n.begin(), n.begin() + 7);
  }
  std::size_t events(phone::EventKind k) const {
    std::size_t n = 0;
    for (const auto& e : line.timeline()) n += e.kind == k;
    return n;
  }

  pc::Machine m;
  phone::Line line;
  core::ResidentState& st;
  line::testing::McrTap tap;
  std::vector<TickView> views;
  std::function<void()> action;
  long start_tick = 0;
  int serial_interrupts = 0;
};

}  // namespace zib::dialer::testing
