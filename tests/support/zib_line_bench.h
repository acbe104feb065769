// Test bench for the line side (the tests and the line benchmark): a machine with a scripted line
// on COM1 and ZIB's state pointed at it, as the installer would leave it.
//
// ScriptedLine stands in for the line adapter: while RTS is on, CTS is the sign of an audio
// function of virtual time (a hard-limited sum of tones, say); DCD and the ring lines are set by the
// test. McrTap sits on the MCR's port in front of the UART and records every value written, with
// its time, since the UART itself only reports changes of DTR and RTS.
#pragma once

#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "support/mcr_values.h"
#include "support/mf_pairs.h"
#include "zib/core/resident_state.h"
#include "zib/line/line_event.h"
#include "zib/line/line_hold.h"

namespace zib::line::testing {

using Audio = std::function<double(double seconds)>;

class ScriptedLine final : public pc::ModemConnection {
 public:
  explicit ScriptedLine(const pc::Cpu& cpu) : cpu_(cpu) {}
  void modem_control(bool dtr, bool rts) override {
    dtr_ = dtr;
    rts_ = rts;
  }
  pc::ModemInputs modem_inputs() override {
    pc::ModemInputs in;
    in.cts = rts_ && audio && audio(pc::to_seconds(cpu_.now())) > 0;
    in.dsr = dsr;
    in.ri = ri;
    in.dcd = dcd;
    return in;
  }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }

  Audio audio;
  bool dsr = false, ri = false, dcd = false;

 private:
  const pc::Cpu& cpu_;
  bool dtr_ = false, rts_ = false;
};

class McrTap final : public pc::PortDevice {
 public:
  struct Write {
    pc::Ticks at;
    std::uint8_t value;
  };
  McrTap(const pc::Cpu& cpu, pc::Uart& uart) : cpu_(cpu), uart_(uart) {}
  std::uint8_t read(std::uint16_t port) override { return uart_.read(port); }
  void write(std::uint16_t port, std::uint8_t v) override {
    writes.push_back({cpu_.now(), v});
    if (on_write) on_write(v);
    uart_.write(port, v);
  }
  std::uint8_t peek(std::uint16_t port) const override { return uart_.peek(port); }

  std::vector<std::uint8_t> values() const {
    std::vector<std::uint8_t> v;
    for (auto& w : writes) v.push_back(w.value);
    return v;
  }
  std::size_t count(std::uint8_t value) const {
    std::size_t n = 0;
    for (auto& w : writes) n += w.value == value;
    return n;
  }
  std::vector<Write> writes;
  std::function<void(std::uint8_t)> on_write;

 private:
  const pc::Cpu& cpu_;
  pc::Uart& uart_;
};

// Hard-limited sum of two tones with given phases; level and twist are irrelevant to the sign but
// matter once noise is added.
inline Audio two_tones(double f1, double f2, double phase1 = 0, double phase2 = 0, double a1 = 1,
                       double a2 = 1) {
  return [=](double t) {
    return a1 * std::sin(2 * std::numbers::pi * f1 * t + phase1) +
           a2 * std::sin(2 * std::numbers::pi * f2 * t + phase2);
  };
}

// The tone pair of an MF symbol, from the tests' independent table; "?" (or anything unassigned)
// is silence.
inline bool mf_pair(char symbol, double& f1, double& f2) {
  auto p = test_support::independent_mf_pair(symbol);
  if (!p) return false;
  f1 = p->low_hz;
  f2 = p->high_hz;
  return true;
}

// Expands "C*4 1*4 5 8" into one symbol per frame.
inline std::string frames(const std::string& pattern) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == ' ') {
      ++i;
      continue;
    }
    char c = pattern[i++];
    int n = 1;
    if (i < pattern.size() && pattern[i] == '*') {
      n = 0;
      for (++i; i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])); ++i)
        n = n * 10 + (pattern[i] - '0');
    }
    out.append(static_cast<std::size_t>(n), c);
  }
  return out;
}

// ZIB's line side on a machine: the state pointed at COM1 as the installer leaves it, and the
// hooks installed by install().
struct Resident {
  static constexpr std::uint16_t kBase = pc::Uart::kCom1;

  explicit Resident(pc::MachineClass mc = pc::MachineClass::AT) : m(pc::MachineConfig{mc}) {
    st.mcr_port = kBase + 4;
    st.msr_port = kBase + 6;
    st.timer_out_port = mc == pc::MachineClass::AT ? 0x61 : 0x62;
  }

  // Runs fn as the foreground program with interrupts disabled (the line routines' normal context)
  // and gives it up to `limit` of virtual time; throws (failing the test) if it has not returned.
  void run_cli(std::function<void()> fn, pc::Ticks limit = pc::seconds(5)) {
    m.start([this, fn = std::move(fn)] {
      m.cpu.cli();
      fn();
      m.cpu.sti();
    });
    m.run_until(limit);
    if (!m.foreground_done()) throw std::runtime_error("line routine still running at the time limit");
  }

  // Hooks the serial vector with the line event handler and INT 08h with the two line duties of
  // the tick (the hold step while held and no dial runs, the ring-gap countdown), each chaining to
  // the handler it replaced; opens the PIC and the UART's modem-status interrupt as the installer
  // does. `before_hold` runs on each tick that is about to take a hold step.
  void install() {
    constexpr std::uint16_t kSeg = 0x1000;
    st.prev_serial = m.cpu.vector(0x0C);
    m.cpu.set_vector(0x0C, m.cpu.define_code({kSeg, 0x100}, [this](pc::Registers& r) {
      ++serial_interrupts;
      line_event_handler(m.cpu, st, r);
    }));
    st.prev_timer = m.cpu.vector(0x08);
    m.cpu.set_vector(0x08, m.cpu.define_code({kSeg, 0x200}, [this](pc::Registers& r) {
      if (st.dial_state == core::DialState::idle && st.line_held != 0) {
        ++held_ticks;
        if (before_hold) before_hold(held_ticks);
        hold_tick(m.cpu, st);
      }
      if (--st.ring_gap_ticks == 0) st.ring_edge_count = 0;
      m.cpu.chain(st.prev_timer, r);
    }));
    m.pic.write(0x21, 0x00);
    m.com(1).write(kBase + 1, pc::kIerModemStatus);
    m.com(1).write(kBase + 4, test_support::mcr_value::kIdle);
    m.com(1).read(kBase + 6);
  }

  pc::Machine m;
  core::ResidentState st;
  int serial_interrupts = 0;
  int held_ticks = 0;
  std::function<void(int)> before_hold;
};

// The line side on the scripted line, with the MCR tapped.
struct LineBench : Resident {
  explicit LineBench(pc::MachineClass mc = pc::MachineClass::AT)
      : Resident(mc), line(m.cpu), tap(m.cpu, m.com(1)) {
    m.com(1).connect(&line);
    m.ports.claim(kBase + 4, kBase + 4, &tap);
  }

  // Feeds one symbol per frame: each write of 02h (the detector's listening state, once per frame)
  // starts the next symbol of `symbols`, its tones beginning in phase at that moment; after the
  // last one the line is silent. `frames_begun` counts the frames.
  void feed_frames(std::string symbols) {
    frame_symbols = std::move(symbols);
    frames_begun = 0;
    tap.on_write = [this](std::uint8_t v) {
      if (v != test_support::mcr_value::kListen) return;
      double t0 = pc::to_seconds(m.cpu.now());
      double f1, f2;
      char s = frames_begun < frame_symbols.size() ? frame_symbols[frames_begun] : '?';
      ++frames_begun;
      if (!mf_pair(s, f1, f2)) {
        line.audio = nullptr;
        return;
      }
      auto tones = two_tones(f1, f2);
      line.audio = [tones, t0](double t) { return tones(t - t0); };
    };
  }

  // One modem-status event at time t: DSR toggles (a ring edge), or DCD is set to `dcd`.
  void dsr_edge_at(pc::Ticks t) {
    m.scheduler.at(t, [this] {
      line.dsr = !line.dsr;
      m.com(1).inputs_changed();
    });
  }
  void dcd_at(pc::Ticks t, bool dcd) {
    m.scheduler.at(t, [this, dcd] {
      line.dcd = dcd;
      m.com(1).inputs_changed();
    });
  }
  // n ring edges 5 ms apart from t; returns the time after the last.
  pc::Ticks ring(pc::Ticks t, int n) {
    for (int i = 0; i < n; ++i, t += pc::milliseconds(5)) dsr_edge_at(t);
    return t;
  }

  ScriptedLine line;
  McrTap tap;
  std::string frame_symbols;
  std::size_t frames_begun = 0;
};

}  // namespace zib::line::testing
