// Host time per simulated port access: for each port and direction that a held call uses, and for
// the mix of them that a held call makes.
//
// Accesses differ by a factor of a hundred and more. A read of port 61h (62h on the XT), whose
// value only time changes, is answered by the bus from the value the device keeps (pc/ports.h); an
// MCR write re-samples CTS through the line's audio; an MSR read evaluates the audio at its
// instant. So each class runs on a machine of its own, with the telephone line on COM1, in the
// state a held call has it in (channel 2 running as ZIB runs it, the line held, the exchange's MF
// on the line for the CTS samples) and paced as ZIB paces it where the pace changes what the
// device does (the MCR writes of an alert burst, the MSR reads of the receiver's 4 kHz frames).
// Each class's accesses are timed on the CPU thread with interrupts off, as ZIB's reception and
// hold run; a paced class's time includes the CPU's step to the next access.
//
// The mix is that of a held call (held_call.h): every access from the first ring to the release,
// ZIB's and the BIOS's, counted through the CPU's port tap. Each class is run in proportion to its
// count and the time per access is the total over the total count; a port with no class of its
// own fails the row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "held_call.h"
#include "host_clock.h"
#include "phone/line.h"
#include "zib/line/tone_sampler.h"

namespace zib::bench {
namespace {

using pc::Cpu;
namespace mcr = test_support::mcr_value;
namespace divisor = line::divisor;

constexpr std::uint16_t kPicCommand = 0x20, kPitChannel2 = 0x42, kPitControl = 0x43;
constexpr std::uint16_t kSystemB = 0x61, kSystemC = 0x62;  // 62h: the XT's 8255 port C
constexpr std::uint16_t kMsr = pc::Uart::kCom1 + pc::uart_reg::kMsr;
constexpr std::uint16_t kVgaStatus = 0x3DA, kVgaAttribute = 0x3C0;
constexpr std::uint8_t kChannel2SquareWave = 0xB6;  // channel 2, LSB then MSB, mode 3, binary
constexpr std::uint8_t kGate2 = 0x01, kSpeakerData = 0x02;
constexpr std::uint8_t kEoi = 0x20;
constexpr std::uint8_t kAttributeModeIndex = 0x30;  // index 10h with the palette address source on
constexpr int kBurstEdges = 60;

void start_channel2(Cpu& cpu, std::uint16_t div) {
  cpu.out(kPitControl, kChannel2SquareWave);
  cpu.out(kPitChannel2, static_cast<std::uint8_t>(div));
  cpu.out(kPitChannel2, static_cast<std::uint8_t>(div >> 8));
}
// Channel 2 at the burst's clock with its gate open and the speaker off, as while ZIB polls it.
void burst_clock(Cpu& cpu) {
  start_channel2(cpu, divisor::kBurst);
  cpu.out(kSystemB, static_cast<std::uint8_t>((cpu.in(kSystemB) & ~kSpeakerData) | kGate2));
}
void warble_note(Cpu& cpu) {
  start_channel2(cpu, 1744);
}
void channel2_control_word(Cpu& cpu) {
  cpu.out(kPitControl, kChannel2SquareWave);
}
void line_held(Cpu& cpu) {
  cpu.out(kCom1Mcr, mcr::kHeld);
}
void seized(Cpu& cpu) {
  cpu.out(kCom1Mcr, mcr::kSeize);
}
void reset_attribute_flip_flop(Cpu& cpu) {
  cpu.in(kVgaStatus);
}
// The exchange sends MF symbols for as long as the benchmark runs, into a line seized by RTS.
void mf_on_the_line(phone::Line& line) {
  phone::IncomingCall call;
  call.start = phone::StartMode::at_answer;
  call.frames_per_request = 1000;
  line.place_call(call);
}

// The i-th access of a class, with the step to the next where the class is paced.
void poll_system_b(Cpu& cpu, std::uint64_t) {
  cpu.in(kSystemB);
}
void poll_system_c(Cpu& cpu, std::uint64_t) {
  cpu.in(kSystemC);
}
void switch_speaker(Cpu& cpu, std::uint64_t i) {
  cpu.out(kSystemB, i % 2 ? kGate2 | kSpeakerData : 0);
}
void channel2_control(Cpu& cpu, std::uint64_t) {
  cpu.out(kPitControl, kChannel2SquareWave);
}
void channel2_count(Cpu& cpu, std::uint64_t i) {
  std::uint16_t div = i % 4 < 2 ? 1744 : 1600;
  cpu.out(kPitChannel2, static_cast<std::uint8_t>(i % 2 ? div >> 8 : div));
}
void end_of_interrupt(Cpu& cpu, std::uint64_t) {
  cpu.out(kPicCommand, kEoi);
}
void read_pic(Cpu& cpu, std::uint64_t) {
  cpu.in(kPicCommand);
}
void read_mcr(Cpu& cpu, std::uint64_t) {
  cpu.in(kCom1Mcr);
}
void burst_edge(Cpu& cpu, std::uint64_t i) {
  auto edge = static_cast<int>(i % (kBurstEdges + 1));
  if (edge == kBurstEdges) {
    cpu.out(kCom1Mcr, mcr::kHeld);
    cpu.spend(pc::timer_ticks(1) - pc::pit_clocks(kBurstEdges * divisor::kBurst));
  } else {
    cpu.out(kCom1Mcr, edge % 2 ? mcr::kHeld : mcr::kToneHigh);
    cpu.spend(pc::pit_clocks(divisor::kBurst));
  }
}
void cts_sample(Cpu& cpu, std::uint64_t) {
  cpu.in(kMsr);
  cpu.spend(pc::pit_clocks(divisor::kSampling));
}
void read_vga_status(Cpu& cpu, std::uint64_t) {
  cpu.in(kVgaStatus);
}
void write_attribute(Cpu& cpu, std::uint64_t i) {
  cpu.out(kVgaAttribute, i % 2 ? 0x00 : kAttributeModeIndex);
}

// n accesses from the i-th on, the access inlined into the loop as in ZIB's own polling loops.
template <void (*Access)(Cpu&, std::uint64_t)>
void accesses(Cpu& cpu, std::uint64_t i, std::uint64_t n) {
  for (std::uint64_t end = i + n; i != end; ++i) Access(cpu, i);
}

struct PortClass {
  PortUse use;
  const char* what;                                        // the state and the pace: the row's label
  bool xt_only;                                            // the port exists only on the XT
  void (*prepare)(phone::Line&);                           // before the machine runs
  void (*setup)(Cpu&);                                     // on the CPU thread, before the accesses
  void (*access)(Cpu&, std::uint64_t i, std::uint64_t n);  // n accesses from the i-th on
};

const std::vector<PortClass>& port_classes() {
  static const char* const kPolled = "channel 2 at the burst's clock (divisor 512), polled";
  static const std::vector<PortClass> classes = {
      {{kSystemB, false}, kPolled, false, nullptr, burst_clock, accesses<poll_system_b>},
      {{kSystemC, false}, kPolled, true, nullptr, burst_clock, accesses<poll_system_c>},
      {{kSystemB, true},
       "the speaker on and off, channel 2 at a warble note",
       false,
       nullptr,
       warble_note,
       accesses<switch_speaker>},
      {{kPitControl, true}, "channel 2's control word", false, nullptr, nullptr, accesses<channel2_control>},
      {{kPitChannel2, true},
       "channel 2's count, low and high byte: the warble's two notes in turn",
       false,
       nullptr,
       channel2_control_word,
       accesses<channel2_count>},
      {{kPicCommand, true},
       "a non-specific end-of-interrupt",
       false,
       nullptr,
       nullptr,
       accesses<end_of_interrupt>},
      {{kPicCommand, false}, "the request register", false, nullptr, nullptr, accesses<read_pic>},
      {{kCom1Mcr, false}, "the line held", false, nullptr, line_held, accesses<read_mcr>},
      {{kCom1Mcr, true},
       "the line held, an alert burst a tick: 60 RTS edges 512 PIT clocks apart, then 09h",
       false,
       nullptr,
       line_held,
       accesses<burst_edge>},
      {{kMsr, false},
       "CTS sampled 298 PIT clocks apart, the exchange's MF on the line",
       false,
       mf_on_the_line,
       seized,
       accesses<cts_sample>},
      {{kVgaStatus, false},
       "the input status (retrace) register",
       false,
       nullptr,
       nullptr,
       accesses<read_vga_status>},
      {{kVgaAttribute, true},
       "the attribute mode register's index and value in turn",
       false,
       nullptr,
       reset_attribute_flip_flop,
       accesses<write_attribute>},
  };
  return classes;
}

std::string class_name(const PortUse& u) {
  char s[16];
  std::snprintf(s, sizeof s, "%s_%Xh", u.write ? "out" : "in", u.port);
  return s;
}

// One class's machine. Its foreground program waits with interrupts off until it is handed a number
// of accesses, makes them and notes their host time.
class PortLoop {
 public:
  PortLoop(const PortClass& k, pc::MachineClass mc) : m_({.machine_class = mc}), line_(m_, 1, 1), k_(k) {
    line_.keep_history({.audio = false, .timeline = false});  // as a run without outputs keeps it
    if (k_.prepare) k_.prepare(line_);
    m_.start([this] {
      m_.cpu.cli();
      if (k_.setup) k_.setup(m_.cpu);
      for (;;) {
        while (todo_ == 0) m_.cpu.halt();
        pc::Ticks from = m_.now();
        auto t0 = HostClock::now();
        k_.access(m_.cpu, next_, todo_);
        next_ += todo_;
        took_ = HostClock::now() - t0;
        virtual_per_access_ = (m_.now() - from) / todo_;
        todo_ = 0;
      }
    });
    m_.run_for(pc::milliseconds(100));  // the call rings and is answered, the setup is done
  }

  // A first run, untimed, from which the virtual time of an access is known.
  void learn_pace() { run(kBurstEdges + 1); }

  // Makes n accesses and returns their host time. The machine is given enough virtual time to
  // make them in one go, so that no hand-over falls among them; one that did fails the run.
  HostClock::duration run(std::uint64_t n) {
    todo_ = n;
    m_.run_for(static_cast<pc::Ticks>(n) * virtual_per_access_ * 2 + pc::milliseconds(10));
    if (todo_ != 0) throw std::runtime_error("the accesses took longer than their virtual time");
    m_.system_port.forget_speaker_before(m_.now());
    return took_;
  }

 private:
  pc::Machine m_;
  phone::Line line_;
  const PortClass& k_;
  std::uint64_t todo_ = 0, next_ = 0;
  HostClock::duration took_{};
  // Before the first run: the longest access with its pace, a line burst's last step.
  pc::Ticks virtual_per_access_ = pc::timer_ticks(1);
};

// Reported as ns_per_access.
void BM_PortAccess(benchmark::State& state, const PortClass& k, pc::MachineClass mc) {
  state.SetLabel(k.what);
  PortLoop loop(k, mc);
  constexpr std::uint64_t kPerRun = 200'000;
  double accesses = 0, host = 0;
  try {
    loop.learn_pace();
    for (auto _ : state) {
      double s = std::chrono::duration<double>(loop.run(kPerRun)).count();
      state.SetIterationTime(s);
      host += s;
      accesses += kPerRun;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["ns_per_access"] = host / accesses * 1e9;
}

// Reported as ns_per_access over the held call's mix, host_ms_per_call (what the accesses of one
// held call cost) and, for each class, its count in the call (n_...).
void BM_HeldCallPortMix(benchmark::State& state, pc::MachineClass mc) {
  // A run replays the call's accesses scaled down by this much, each class at least once.
  constexpr std::uint64_t kScale = 16;
  struct Share {
    std::unique_ptr<PortLoop> loop;
    std::uint64_t count, per_run;
    double host = 0;
  };
  state.SetLabel("the accesses of a held call, each class in proportion");
  std::vector<Share> shares;
  double total = 0;
  try {
    TappedCall call = tap_held_call(mc, kDefaultOptions);
    for (const auto& [use, count] : call.accesses) {
      const PortClass* k = nullptr;
      for (const PortClass& c : port_classes())
        if (c.use == use && !(c.xt_only && mc != pc::MachineClass::XT)) k = &c;
      if (!k) throw std::runtime_error("the call uses " + class_name(use) + ", which has no class");
      shares.push_back(
          {std::make_unique<PortLoop>(*k, mc), count, std::max<std::uint64_t>(1, count / kScale)});
      shares.back().loop->learn_pace();
      state.counters["n_" + class_name(use)] = static_cast<double>(count);
      total += static_cast<double>(count);
    }
    for (auto _ : state) {
      double run = 0;
      for (Share& s : shares) {
        double t = std::chrono::duration<double>(s.loop->run(s.per_run)).count();
        s.host += t;
        run += t;
      }
      state.SetIterationTime(run);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  double per_call = 0;
  for (const Share& s : shares)
    per_call += s.host / static_cast<double>(state.iterations() * s.per_run) * static_cast<double>(s.count);
  state.counters["ns_per_access"] = per_call / total * 1e9;
  state.counters["host_ms_per_call"] = per_call * 1e3;
}

void register_all() {
  for (auto mc : {pc::MachineClass::AT, pc::MachineClass::XT}) {
    std::string machine = mc == pc::MachineClass::XT ? "XT" : "AT";
    for (const PortClass& k : port_classes()) {
      if (k.xt_only && mc != pc::MachineClass::XT) continue;
      benchmark::RegisterBenchmark(("BM_PortAccess/" + machine + "/" + class_name(k.use)).c_str(),
                                   BM_PortAccess, std::cref(k), mc)
          ->UseManualTime()
          ->MinTime(0.2)
          ->Unit(benchmark::kNanosecond);
    }
    benchmark::RegisterBenchmark(("BM_HeldCallPortMix/" + machine).c_str(), BM_HeldCallPortMix, mc)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace zib::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zib::bench::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
