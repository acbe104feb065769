// The fault sweep: one scenario of calls and window use, run again and again with its Nth
// DOS file call failing (an error code, a short write, a full disk), for every N the scenario
// makes. Whatever fails, nothing logged before is lost or changed, every call is in the log in
// order or counted as not kept, no handle stays open, the window's screen file is gone and the
// machine is back at the prompt, waiting for a line. (The screen itself is not checked: with the
// disk full the window's screen image cannot be saved whole, so the window leaves its own picture.)
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/pc_setup.h"
#include "app/runner/runner.h"
#include "zib/records/formats.h"

namespace zib::app {
namespace {

using Fault = pc::Dos::FileFault;
namespace log_file = records::log_file;

const std::string kEarlier = std::string(" 01-Jan-95 08:00:00 1112223 Logged before") + std::string(27, ' ') +
                             std::string(" 01-Jan-95 09:00:00 Unknown ") + std::string(40, ' ');
const std::vector<std::string> kCallers = {"2334567", "3456789", "7654321"};

std::string file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

struct Outcome {
  std::string log;
  std::vector<std::string> open_handles;  // "slot: file number" of the prompt's table
  bool screen_file_left = false;
  bool at_prompt = false;
  std::uint64_t file_calls = 0;
};

Outcome run_scenario(Fault kind, std::uint64_t at) {
  Pc pc({});
  auto zib_dir = pc.drive_path() / "zib";
  std::filesystem::create_directories(zib_dir);
  std::ofstream(zib_dir / "zib.log", std::ios::binary) << kEarlier;

  auto& m = pc.machine();
  pc::Ticks typing = 0;
  auto keys = [&](std::initializer_list<std::string_view> names) {
    for (auto n : names) typing = m.keyboard.type_at(std::max(typing, m.now()), *parse_key(n));
  };
  auto text = [&](std::string_view t) {
    for (char c : t) typing = m.keyboard.type_at(std::max(typing, m.now()), *pc::keystroke_for(c));
  };
  auto call = [&](const std::string& number) {
    phone::IncomingCall c;
    c.number = number;
    c.start = phone::StartMode::at_answer;
    EXPECT_TRUE(pc.line().place_call(c)) << number;
  };
  struct Step {
    double at;
    std::function<void()> act;
  };
  auto lift_and_replace = [&] {
    pc.line().lift_handset();
    m.run_until(m.now() + pc::seconds(1));
    pc.line().replace_handset();
    pc.line().hang_up_caller();
  };
  const Step steps[] = {
      {1, [&] { text("ZIB 1"), keys({"Enter"}); }},
      {2, [&] { pc.dos().fail_file_call(kind, pc.dos().file_calls() + at); }},
      {3, [&] { call(kCallers[0]); }},  // logged, and the window opens by itself
      {15, lift_and_replace},
      {17,
       [&] {
         keys({"Down", "Up", "Tab", "Tab", "Down", "Up", "Esc"});
       }},
      {20, [&] { keys({"Ctrl+Alt+K"}); }},
      {21, [&] { call(kCallers[1]); }},  // logged under the open window
      {33, lift_and_replace},
      {35,
       [&] {
         keys({"PgDn", "End", "Home", "Esc"});
       }},
      {37, [&] { call(kCallers[2]); }},
      {49, lift_and_replace},  // the window has opened by itself
      {51,
       [&] {
         keys({"Tab", "PgDn", "Tab", "PgUp", "Tab", "Down", "Esc"});
       }},
      {60, [&] { pc.dos().drive().faults() = {}; }},  // a full disk has room again
      {62, [&] { keys({"Esc"}); }},
  };
  for (const Step& s : steps) {
    m.run_until(pc::seconds(s.at));
    s.act();
  }
  m.run_until(pc::seconds(70));
  Outcome o;
  o.file_calls = pc.dos().file_calls();
  o.log = file(zib_dir / "zib.log");
  // A delete that fails leaves the file, and nothing can take it away.
  o.screen_file_left = std::filesystem::exists(zib_dir / "tempor.tmp") && pc.dos().faulted_function() != 0x41;
  // The prompt waits for a line inside DOS's console input, InDOS set: the foreground came back.
  o.at_prompt = pc.dos().indos() != 0 && !m.foreground_done();

  std::uint16_t psp = pc.dos().current_psp();
  for (std::uint16_t slot = 5; slot < 20; ++slot) {
    std::uint8_t v = m.memory.read8(psp, static_cast<std::uint16_t>(pc::psp::kHandles + slot));
    if (v != pc::psp::kFreeHandle) o.open_handles.push_back(std::to_string(slot) + ": " + std::to_string(v));
  }
  return o;
}

// The numbers of the entries after the earlier ones, with the count entries' calls as "lost N".
std::vector<std::string> logged_calls(const std::string& log) {
  std::vector<std::string> out;
  for (std::size_t at = kEarlier.size(); at + log_file::kEntrySize <= log.size();
       at += log_file::kEntrySize) {
    std::string number = log.substr(at + log_file::kNumberOffset, log_file::kNumberLength);
    out.push_back(number == log_file::kUnkeptNumber ? "lost" : number);
  }
  return out;
}

void expect_sound(const Outcome& o, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_GE(o.log.size(), kEarlier.size());
  EXPECT_EQ(o.log.substr(0, kEarlier.size()), kEarlier) << "what was logged before is as it was";
  EXPECT_EQ(o.log.size() % log_file::kEntrySize, 0u);
  EXPECT_EQ(logged_calls(o.log), kCallers);
  EXPECT_TRUE(o.open_handles.empty()) << o.open_handles.front();
  EXPECT_FALSE(o.screen_file_left);
  EXPECT_TRUE(o.at_prompt);
}

class FaultSweep : public ::testing::TestWithParam<Fault> {};

// Under the sanitizers a scenario runs some twenty times slower: there the sweep takes every
// seventh call (a stride that meets every kind of call of the scenario over the three kinds), and
// the optimised build sweeps them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kSanitizedStride = 7;
#else
constexpr std::uint64_t kSanitizedStride = 1;
#endif

// Every call fails with an error code in turn; the short write and the full disk, which strike only
// writes, at every fourth call, to keep the sweep to seconds.
TEST_P(FaultSweep, EveryFileCallOfTheScenarioFailingInTurn) {
  Outcome clean = run_scenario(Fault::kNone, 0);
  expect_sound(clean, "no fault");
  ASSERT_GT(clean.file_calls, 20u);
  std::uint64_t step = (GetParam() == Fault::kError ? 1 : 4) * kSanitizedStride;
  for (std::uint64_t n = 1; n <= clean.file_calls; n += step)
    expect_sound(run_scenario(GetParam(), n), "the fault at file call " + std::to_string(n));
}

std::string fault_name(const ::testing::TestParamInfo<Fault>& i) {
  return i.param == Fault::kError ? "Error" : i.param == Fault::kShortWrite ? "ShortWrite" : "DiskFull";
}
INSTANTIATE_TEST_SUITE_P(Kinds, FaultSweep,
                         ::testing::Values(Fault::kError, Fault::kShortWrite, Fault::kDiskFull), fault_name);

}  // namespace
}  // namespace zib::app
