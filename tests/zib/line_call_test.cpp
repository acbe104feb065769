// Whole incoming calls on a PC with DOS and ZIB installed from the prompt, through the real line:
// the exchange rings, ZIB counts the ringing, seizes, asks for and decodes the number, the
// call-record task logs it while DOS waits at the prompt, and the hold lets the line go.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "pc/dos/dos.h"
#include "pc/dos/prompt.h"
#include "pc/machine.h"
#include "phone/line.h"
#include "support/calls.h"
#include "support/fnv1a.h"
#include "support/mcr_values.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "zib/core/resident_image.h"
#include "zib/program/installer.h"

namespace zib::line {
namespace {

namespace fs = std::filesystem;

using test_support::call_from_2334567;
namespace option = core::option;

// The options of these calls: the window stays shut, so only the line is seen.
constexpr std::uint8_t kHandsetOnly = option::kSound | option::kFilter;
constexpr std::uint8_t kAutoliftNoWindow = kHandsetOnly | option::kAutolift;

class Installed {
 public:
  explicit Installed(std::uint8_t option_flags, pc::MachineClass mc = pc::MachineClass::AT,
                     std::function<void(const pc::Cpu::PortAccess&)> port_tap = {}) {
    m = std::make_unique<pc::Machine>(pc::MachineConfig{.machine_class = mc});
    m->cpu.on_port_access(std::move(port_tap));
    dos = std::make_unique<pc::Dos>(*m, pc::DosConfig{drive_, {}});
    dos->register_program({"ZIB", "C:\\ZIB\\ZIB.EXE", core::image::kProgramParagraphs,
                           [this](pc::Machine& mm, pc::Dos&, std::uint16_t p) {
                             psp = p;
                             program::zib_program(mm.cpu, p);
                           }});
    dos->install_images();
    std::ofstream(zib_dir() / "config.zib", std::ios::binary)
        .write(
            std::string{'\x1F', '\x1E', '\x30', '\x1F', '\x1F', static_cast<char>(option_flags), 1, 2}.data(),
            8);
    line = std::make_unique<phone::Line>(*m, 1, 7);
    m->start([this] { dos->run_shell(pc::command_prompt({{"ZIB 1"}})); });
    m->run_until(pc::seconds(1));
  }
  ~Installed() {
    m->stop();
    line.reset();
    dos.reset();
  }

  core::ResidentState& state() { return core::resident_state_at(m->memory, psp); }
  std::string number() {
    auto nb = state().number_buffer();
    return std::string(nb.begin(), nb.begin() + 8);
  }
  // The numbers in zib.log, one per 68-byte entry (bytes 20 to 26).
  std::vector<std::string> logged() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(zib_dir())) {
      std::string name = e.path().filename().string();
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name != "zib.log") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::string log((std::istreambuf_iterator<char>(in)), {});
      for (std::size_t i = 0; i + 68 <= log.size(); i += 68) out.push_back(log.substr(i + 20, 7));
    }
    return out;
  }

  std::unique_ptr<pc::Machine> m;
  std::unique_ptr<pc::Dos> dos;
  std::unique_ptr<phone::Line> line;
  std::uint16_t psp = 0;

 private:
  fs::path zib_dir() {
    for (auto& e : fs::directory_iterator(drive_)) {
      std::string name = e.path().filename().string();
      if (name == "zib" || name == "ZIB") return e.path();
    }
    return drive_ / "zib";
  }
  test_support::TempDir temp_{"zib-line"};
  const fs::path drive_ = temp_.path;
};

TEST(IncomingCall, AnsweredAtTheHandset) {
  Installed pc(kHandsetOnly);
  ASSERT_NE(pc.psp, 0);
  ASSERT_TRUE(pc.line->place_call(call_from_2334567()));
  pc.m->run_until(pc::seconds(1.8));  // well into the first ring: more than 20 events counted
  EXPECT_EQ(pc.state().line_held, 0);
  pc.line->lift_handset();
  pc.m->run_until(pc::seconds(5));
  EXPECT_EQ(pc.number(), "2334567 ");
  EXPECT_EQ(pc.logged(), std::vector<std::string>{"2334567"});
  // DCD high from the handset: the hold let go after 10 ticks; the call goes on at the set.
  EXPECT_EQ(pc.state().line_held, 0);
  EXPECT_EQ(pc.m->com(1).mcr(), test_support::mcr_value::kIdle);
  EXPECT_FALSE(pc.m->system_port.speaker_sounding());
}

// While DOS stays inside one call for minutes (DOSWAIT: a long print to a slow printer) no tick
// and no idle call may run the call-record task, so the numbers wait in the queue. It holds a
// long DOSWAIT's worth of calls; the ones that find it full are counted, and the count goes into
// the log as the "not kept" entry behind them once DOS is free. Before, a queue of four refused
// the fifth number on without a trace.
TEST(IncomingCall, NumbersWaitWhileDosIsBusyForMinutesAndTheRestAreCounted) {
  constexpr int kQueue = static_cast<int>(core::ResidentState::kNumberQueueSize);
  constexpr int kCalls = kQueue + 3;
  constexpr double kApart = 18;
  window::testing::WindowPc pc({.line = true,
                                .files = {{"config.zib", window::testing::config_bytes(kAutoliftNoWindow)}},
                                .autoexec = {"ZIB 1", "DOSWAIT 650"}});
  for (int i = 0; i < kCalls; ++i) {
    pc::Ticks rang = pc.m.now();
    ASSERT_TRUE(pc.line->place_call(call_from_2334567())) << i;
    pc.m.run_until(rang + pc::seconds(9));  // seized by Autolift in the second ring, and received
    pc.line->lift_handset();
    pc.run_for(1);
    pc.line->replace_handset();
    pc.line->hang_up_caller();
    pc.m.run_until(rang + pc::seconds(kApart));
  }
  EXPECT_FALSE(pc.exists("zib.log")) << "DOS is still inside its call";
  EXPECT_EQ(pc.state().number_queue_count, kQueue);
  EXPECT_EQ(pc.state().numbers_refused, 3);
  // The printer's 650 s go on after the time the calls' interrupts took from them.
  while (pc.dos.indos() != 0 && pc.m.now() < pc::seconds(900)) pc.run_for(1);
  pc.run_for(1);  // DOSWAIT has ended: the prompt's first idle call runs the task
  std::string log = pc.get("zib.log");
  ASSERT_EQ(log.size(), 68u * (kQueue + 1));
  for (int i = 0; i < kQueue; ++i) EXPECT_EQ(log.substr(68 * i + 21, 6), "334567") << i;
  EXPECT_EQ(log.substr(68 * kQueue + 20, 43), "Unkept  *** 3 calls not kept in the log ***");
  EXPECT_EQ(pc.state().number_queue_count, 0);
  EXPECT_EQ(pc.state().numbers_refused, 0);
}

TEST(IncomingCall, SeizedByAutolift) {
  Installed pc(kAutoliftNoWindow);
  ASSERT_TRUE(pc.line->place_call(call_from_2334567()));
  pc.m->run_until(pc::seconds(5));
  EXPECT_EQ(pc.number(), "2334567 ");
  EXPECT_EQ(pc.logged(), std::vector<std::string>{"2334567"});
  EXPECT_EQ(pc.state().line_held, 1);
  EXPECT_EQ(pc.state().autolift_countdown, 33) << "reloaded from Ring count 2";
  // Nobody lifts the handset: the hold times out after 1200 ticks.
  pc.m->run_until(pc::seconds(3) + pc::timer_ticks(1200));
  EXPECT_EQ(pc.state().line_held, 0);
  EXPECT_EQ(pc.m->com(1).mcr(), test_support::mcr_value::kIdle);
  EXPECT_EQ(pc.state().line_hold_ticks, 1200);
}

// Every port access of a whole call, from power-on, with its time and value, and the line's
// timeline, hashed and held against the hash recorded when the simulator was first measured: any
// change to when a poll sees an edge, when an interrupt comes or what a port reads shows here.
struct RecordedCall {
  const char* name;
  pc::MachineClass machine;
  std::uint8_t option_flags;
  phone::IncomingCall call;
  double lift_handset_at;  // seconds; 0: the handset stays on hook
  double until;            // seconds
  std::uint64_t accesses;
  std::uint64_t hash;
};

using test_support::Fnv1a;

phone::IncomingCall noisy_call_from_5552227() {
  phone::IncomingCall call;
  call.number = "5552227";
  call.category = '7';
  call.start = phone::StartMode::at_answer;
  call.snr_db = 30;
  call.twist_db = 3;
  call.frequency_error = -0.01;
  return call;
}

TEST(IncomingCall, PortAccessesAreTheRecordedOnes) {
  const double kHoldEnd = pc::to_seconds(pc::seconds(3) + pc::timer_ticks(1200)) + 1;
  const RecordedCall cases[] = {
      {"AT, held to the time-out", pc::MachineClass::AT, kAutoliftNoWindow, call_from_2334567(), 0, kHoldEnd,
       16565344, 0xF6700E5F6C5DA37A},
      {"XT, held to the time-out", pc::MachineClass::XT, kAutoliftNoWindow, call_from_2334567(), 0, kHoldEnd,
       6430562, 0x0D438EE21EE3F3F2},
      {"AT, answered at the handset", pc::MachineClass::AT, kHandsetOnly, call_from_2334567(), 1.8, 6, 937980,
       0x1AA7FFEA54E76008},
      {"AT, noisy call seized by Autolift", pc::MachineClass::AT, kAutoliftNoWindow,
       noisy_call_from_5552227(), 0, 20, 4865967, 0xA4EA79F7D8A55794},
  };
  for (const RecordedCall& c : cases) {
    SCOPED_TRACE(c.name);
    Fnv1a hash;
    std::uint64_t accesses = 0;
    Installed pc(c.option_flags, c.machine, [&](const pc::Cpu::PortAccess& a) {
      ++accesses;
      hash.add(a.at);
      hash.add(a.port);
      hash.add(a.value);
      hash.add(a.write);
    });
    ASSERT_TRUE(pc.line->place_call(c.call));
    if (c.lift_handset_at > 0) {
      pc.m->run_until(pc::seconds(c.lift_handset_at));
      pc.line->lift_handset();
    }
    pc.m->run_until(pc::seconds(c.until));
    for (const phone::Event& e : pc.line->timeline()) {
      hash.add(e.time);
      hash.add(e.kind);
      hash.add(e.value);
    }
    EXPECT_EQ(accesses, c.accesses);
    EXPECT_EQ(hash.value(), c.hash) << std::hex << "0x" << hash.value();
  }
}

// A caller who hangs up early in a call, seized by Autolift or answered at the handset: whatever
// that leaves behind, the next call, clean and a while later, is logged with its number.
TEST(IncomingCall, AnEarlyHangUpLeavesNothingForTheNextCall) {
  struct Mode {
    const char* name;
    std::uint8_t option_flags;
    phone::StartMode start;
  };
  const Mode modes[] = {{"Autolift, start at the answer", kAutoliftNoWindow, phone::StartMode::at_answer},
                        {"Autolift, start on request", kAutoliftNoWindow, phone::StartMode::on_request},
                        {"handset, start at the answer", kHandsetOnly, phone::StartMode::at_answer},
                        {"handset, start on request", kHandsetOnly, phone::StartMode::on_request}};
  for (const Mode& mode : modes) {
    for (double hang_up : {0.2, 0.5, 0.6, 0.7, 0.8, 1.0, 1.3, 1.6, 2.0}) {
      SCOPED_TRACE(std::string(mode.name) + ", hung up " + std::to_string(hang_up) + " s after the seizure");
      Installed pc(mode.option_flags);
      phone::IncomingCall first;
      first.number = "1112223";
      first.start = mode.start;
      ASSERT_TRUE(pc.line->place_call(first));
      // Autolift seizes at the 23rd ring event, the handset is lifted a little later.
      pc::Ticks seized = pc::seconds(1) + pc::milliseconds(500);
      if (mode.option_flags == kHandsetOnly) {
        pc.m->run_until(pc::seconds(1.8));
        pc.line->lift_handset();
        seized = pc::seconds(1.8);
      }
      pc.m->run_until(seized + pc::seconds(hang_up));
      pc.line->hang_up_caller();
      pc.m->run_until(pc::seconds(5));
      // The set beside ZIB is lifted and replaced: the hold lets go.
      if (!pc.line->handset_off_hook()) pc.line->lift_handset();
      pc.m->run_until(pc::seconds(6));
      pc.line->replace_handset();
      pc.m->run_until(pc::seconds(20));
      ASSERT_EQ(pc.state().line_held, 0);

      phone::IncomingCall next = call_from_2334567();
      next.number = "7654381";
      next.send_delay = pc::milliseconds(40);  // where this machine's frames read all of this number
      ASSERT_TRUE(pc.line->place_call(next));
      pc.m->run_until(pc::seconds(21.8));
      pc.line->lift_handset();
      pc.m->run_until(pc::seconds(26));
      auto logged = pc.logged();
      ASSERT_EQ(logged.size(), 2u);
      EXPECT_EQ(logged[1], "7654381");
    }
  }
}

}  // namespace
}  // namespace zib::line

namespace zib::line {
namespace {

// Calls held for some seconds of ZIB's alert bursts, one after another. Keeping the whole past the
// line grows with every call; keeping what it still needs, it holds the same after many calls as
// after a few, and its timeline reaches back one minute.
TEST(IncomingCall, HeldCallsCostNoMemoryWhenThePastIsNotKept) {
  auto held_calls = [](bool keep, int calls) {
    Installed pc(kAutoliftNoWindow);
    if (!keep) pc.line->keep_history({false, false});
    std::vector<std::size_t> bytes;
    for (int i = 0; i < calls; ++i) {
      ASSERT_TRUE(pc.line->place_call(call_from_2334567()));
      pc.m->run_until(pc.m->now() + pc::seconds(10));
      pc.line->lift_handset();
      pc.m->run_until(pc.m->now() + pc::seconds(1));
      pc.line->replace_handset();
      pc.line->hang_up_caller();
      pc.m->run_until(pc.m->now() + pc::seconds(1));
      bytes.push_back(pc.line->bytes_held());
    }
    EXPECT_EQ(pc.logged().size(), static_cast<std::size_t>(calls));
    if (keep) {
      EXPECT_GT(bytes.back(), 3 * bytes[1]);
    } else {
      EXPECT_LT(bytes.back(), bytes[1] + bytes[1] / 2);
      EXPECT_GE(pc.line->timeline().front().time, pc.m->now() - phone::Line::kRecentEvents - pc::seconds(1));
    }
  };
  held_calls(true, 8);
  held_calls(false, 8);
}

}  // namespace
}  // namespace zib::line
