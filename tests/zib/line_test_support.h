// Test bench for the line side: a machine with a scripted line on COM1 and ZIB's state pointed at
// it, as the installer would leave it.
//
// ScriptedLine stands in for the line adapter: while RTS is on, CTS is the sign of an audio
// function of virtual time (a hard-limited sum of tones, say); DCD and the ring lines are set by the
// test. McrTap sits on the MCR's port in front of the UART and records every value written, with
// its time, since the UART itself only reports changes of DTR and RTS.
#pragma once

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "zib/core/resident_state.h"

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
    uart_.write(port, v);
  }
  std::uint8_t peek(std::uint16_t port) const override { return uart_.peek(port); }

  std::vector<std::uint8_t> values() const {
    std::vector<std::uint8_t> v;
    for (auto& w : writes) v.push_back(w.value);
    return v;
  }
  std::vector<Write> writes;

 private:
  const pc::Cpu& cpu_;
  pc::Uart& uart_;
};

// Hard-limited sum of two tones with given phases; level and twist are irrelevant to the sign but
// matter once noise is added.
inline Audio two_tones(double f1, double f2, double phase1 = 0, double phase2 = 0, double a1 = 1, double a2 = 1) {
  return [=](double t) {
    return a1 * std::sin(2 * std::numbers::pi * f1 * t + phase1) + a2 * std::sin(2 * std::numbers::pi * f2 * t + phase2);
  };
}

struct LineBench {
  static constexpr std::uint16_t kBase = pc::Uart::kCom1;

  explicit LineBench(pc::MachineClass mc = pc::MachineClass::AT)
      : m(pc::MachineConfig{mc}), line(m.cpu), tap(m.cpu, m.com(1)) {
    m.com(1).connect(&line);
    m.ports.claim(kBase + 4, kBase + 4, &tap);
    st.mcr_port = kBase + 4;
    st.msr_port = kBase + 6;
    st.timer_out_port = mc == pc::MachineClass::AT ? 0x61 : 0x62;
  }

  // Runs fn as the foreground program with interrupts disabled (the line routines' normal context)
  // and gives it up to `limit` of virtual time; fails the test if it has not returned by then.
  void run_cli(std::function<void()> fn, pc::Ticks limit = pc::seconds(5)) {
    m.start([this, fn = std::move(fn)] {
      m.cpu.cli();
      fn();
      m.cpu.sti();
    });
    m.run_until(limit);
    ASSERT_TRUE(m.foreground_done()) << "still running after " << pc::to_seconds(limit) << " s";
  }

  pc::Machine m;
  ScriptedLine line;
  McrTap tap;
  core::ResidentState st;
};

}  // namespace zib::line::testing
