// The UART's modem side: delta bits, the modem-status interrupt's path to its vector, and a CTS
// left out of the samples nobody can see.
#include "pc/uart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/machine.h"

namespace zib::pc {
namespace {

constexpr std::uint16_t kMsr = Uart::kCom1 + uart_reg::kMsr;
constexpr std::uint16_t kMcr = Uart::kCom1 + uart_reg::kMcr;
constexpr std::uint16_t kIer = Uart::kCom1 + uart_reg::kIer;

// A line adapter stand-in whose input pins the test sets.
class TestLine : public ModemConnection {
 public:
  // The parameters hide the members of the same names, hence this-> on the left.
  void modem_control(bool dtr, bool rts) override {
    this->dtr = dtr;
    this->rts = rts;
  }
  // The UART asks for the levels through this call, so it can see a pin that was changed without
  // an announcement.
  ModemInputs modem_inputs() override { return inputs; }

  ModemInputs inputs;
  bool dtr = false, rts = false;
};

class UartTest : public testing::Test {
 protected:
  UartTest() { m_.com(1).connect(&line_); }

  void set(bool ModemInputs::*pin, bool level) {
    line_.inputs.*pin = level;
    m_.com(1).inputs_changed();
  }

  Machine m_;
  TestLine line_;
};

TEST_F(UartTest, DeltaBitsCollectLineChangesUntilTheMsrIsRead) {
  struct Case {
    bool ModemInputs::*pin;
    std::uint8_t delta;
    std::uint8_t level;
  };
  for (const Case& c :
       {Case{&ModemInputs::cts, msr::kDcts, msr::kCts}, Case{&ModemInputs::dsr, msr::kDdsr, msr::kDsr},
        Case{&ModemInputs::dcd, msr::kDdcd, msr::kDcd}}) {
    set(c.pin, true);
    set(c.pin, false);
    set(c.pin, true);
    std::uint8_t v = m_.ports.read(kMsr);
    EXPECT_EQ(v & msr::kDeltas, c.delta);
    EXPECT_EQ(v & msr::kLevels, c.level);
    EXPECT_EQ(m_.ports.read(kMsr), c.level) << "the read clears the delta";
    set(c.pin, false);
    EXPECT_EQ(m_.ports.read(kMsr), c.delta) << "a change back is a change too";
  }
}

TEST_F(UartTest, TeriMarksOnlyTheTrailingEdgeOfRing) {
  set(&ModemInputs::ri, true);
  EXPECT_EQ(m_.ports.read(kMsr), msr::kRi);
  set(&ModemInputs::ri, false);
  EXPECT_EQ(m_.ports.read(kMsr), msr::kTeri);
  EXPECT_EQ(m_.ports.read(kMsr), 0);
}

TEST_F(UartTest, CtsIsSampledAtTheMomentOfTheRead) {
  line_.inputs.cts = true;  // the adapter does not announce audio-rate changes
  EXPECT_EQ(m_.ports.read(kMsr), msr::kCts | msr::kDcts);
}

TEST_F(UartTest, LineSeesDtrAndRtsButNotInLoopBack) {
  m_.ports.write(kMcr, mcr::kDtr | mcr::kRts | mcr::kOut2);
  EXPECT_TRUE(line_.dtr);
  EXPECT_TRUE(line_.rts);
  m_.ports.write(kMcr, mcr::kDtr | mcr::kRts | mcr::kLoop);
  EXPECT_FALSE(line_.dtr);
  EXPECT_FALSE(line_.rts);
  EXPECT_EQ(m_.ports.read(kMsr) & msr::kLevels, msr::kCts | msr::kDsr)
      << "outputs feed the inputs inside the chip";
}

// The serial interrupt reaches its vector (IRQ 4, vector 0Ch, for COM1) only when the UART enables
// it (IER bit 3), the card gates it onto the bus (OUT2) and the PIC has the line unmasked.
struct GateCase {
  bool ier, out2, unmasked;
};

class ModemStatusInterrupt : public testing::TestWithParam<GateCase> {};

TEST_P(ModemStatusInterrupt, ReachesItsVectorOnlyThroughAllThreeGates) {
  const GateCase& g = GetParam();
  Machine m;
  TestLine line;
  m.com(1).connect(&line);
  int taken = 0;
  std::uint8_t msr_seen = 0;
  m.cpu.set_vector(Machine::uart_vector(1), m.cpu.define_code({0x5000, 0}, [&](Registers&) {
    ++taken;
    msr_seen = m.cpu.in(kMsr);
    m.cpu.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
  }));
  m.start([&] {
    Cpu& cpu = m.cpu;
    cpu.out(kIer, g.ier ? kIerModemStatus : 0);
    cpu.out(kMcr, g.out2 ? mcr::kOut2 : 0);
    std::uint8_t mask = cpu.in(Pic::kDataPort);
    const std::uint8_t irq = 1 << Machine::kUartIrq[0];
    cpu.out(Pic::kDataPort, g.unmasked ? (mask & ~irq) : (mask | irq));
    for (;;) cpu.spend(microseconds(10));
  });
  auto change = [&](bool ModemInputs::*pin, bool level) {
    line.inputs.*pin = level;
    m.com(1).inputs_changed();
    m.run_for(milliseconds(1));
  };
  m.run_for(milliseconds(1));
  bool open = g.ier && g.out2 && g.unmasked;

  change(&ModemInputs::dcd, true);
  EXPECT_EQ(taken, open ? 1 : 0);
  if (open) {
    EXPECT_EQ(msr_seen, msr::kDcd | msr::kDdcd);
  }
  change(&ModemInputs::ri, true);
  EXPECT_EQ(taken, open ? 1 : 0) << "the leading edge of ring sets no delta bit";
  change(&ModemInputs::ri, false);
  EXPECT_EQ(taken, open ? 2 : 0) << "each new change after the handler's read interrupts again";
  if (open) {
    EXPECT_EQ(msr_seen, msr::kDcd | msr::kTeri);
  }
}

// One case opens all the gates and the other three close one each, which shows that any single
// gate is enough to block the interrupt.
INSTANTIATE_TEST_SUITE_P(Gates, ModemStatusInterrupt,
                         testing::Values(GateCase{true, true, true}, GateCase{false, true, true},
                                         GateCase{true, false, true}, GateCase{true, true, false}));

// A line whose CTS follows time as audio would (high in one of every three thousand-tick spans
// while RTS is on) and takes work to find: it counts the instants it finds it at, and with
// `leaves_out` it leaves CTS out where the UART lets it.
class AudioLine : public ModemConnection {
 public:
  AudioLine(const Cpu& cpu, bool leaves_out) : cpu_(cpu), leaves_out_(leaves_out) {}
  void modem_control(bool, bool rts) override { rts_ = rts; }
  ModemInputs modem_inputs() override {
    ModemInputs in;
    in.cts = cts_at(cpu_.now());
    return in;
  }
  std::optional<ModemInputs> modem_inputs_but_cts() override {
    if (!leaves_out_) return std::nullopt;
    left_out_at_ = cpu_.now();
    return ModemInputs{};
  }
  bool left_out_cts() override { return cts_at(left_out_at_); }

  int found = 0;

 private:
  bool cts_at(Ticks t) {
    ++found;
    return rts_ && (t / 1000) % 3 == 0;
  }
  const Cpu& cpu_;
  bool leaves_out_;
  bool rts_ = false;
  Ticks left_out_at_ = 0;
};

// What the program and a test can see of the modem side while RTS is switched at audio rate with
// the interrupt enabled (as in ZIB's alert bursts), the MSR read now and then: each read, the
// interrupt line after each write, and the levels and the MSR as peeked between reads.
struct Seen {
  std::vector<std::uint8_t> reads, peeks, levels;
  std::vector<bool> irq;
  int found = 0;
  bool operator==(const Seen& o) const {
    return reads == o.reads && peeks == o.peeks && levels == o.levels && irq == o.irq;
  }
};

Seen switch_rts(bool leaves_out, bool followed) {
  Machine m;
  AudioLine line(m.cpu, leaves_out);
  Uart& uart = m.com(1);
  uart.connect(&line);
  int told = 0;
  if (followed) uart.on_lines_change([&] { ++told; });
  Seen seen;
  uart.write(kIer, kIerModemStatus);
  Ticks t = milliseconds(1);
  for (int k = 0; k < 600; ++k) {
    m.run_until(t += 389 + static_cast<Ticks>(k % 5) * 14);
    uart.write(kMcr, k % 2 ? mcr::kDtr | mcr::kOut2 : mcr::kDtr | mcr::kRts | mcr::kOut2);
    seen.irq.push_back(uart.irq_level());
    if (k % 7 == 3) {
      seen.peeks.push_back(uart.peek(kMsr));
      seen.levels.push_back(uart.input_levels());
    }
    if (k % 61 == 60) seen.reads.push_back(uart.read(kMsr));
  }
  seen.found = line.found;
  return seen;
}

// Leaving CTS out changes nothing the program or a test sees, and spares most of the work of
// finding it; while somebody follows the lines, CTS is found at every sample.
TEST(Uart, CtsLeftOutOfUnseenSamplesChangesNothingSeen) {
  Seen eager = switch_rts(false, false), lazy = switch_rts(true, false), followed = switch_rts(true, true);
  EXPECT_EQ(lazy, eager);
  EXPECT_EQ(followed, eager);
  EXPECT_LT(lazy.found, eager.found / 2);
  EXPECT_EQ(followed.found, eager.found);
  EXPECT_GT(std::count(eager.irq.begin(), eager.irq.end(), true), 100) << "CTS changed and interrupted";
}

}  // namespace
}  // namespace zib::pc
