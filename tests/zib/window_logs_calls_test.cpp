// Calls that come while the window is open and nobody touches the PC: twenty calls 50 s apart,
// each answered at the telephone 12 s after it rings and put down 1.5 s later. Every one is in
// zib.log, in order, within a second of its reception and stamped with the PC's own clock of that
// moment (the clock loses up to 1.7 s a reception, so it is the PC's time that counts, not the
// test's), while the window stays open and its log shows the newest entry on its last page.
//
// Before, a window waiting at the DOS prompt (InDOS set) let no tick run the call-record task: a
// number waited for the window to close, the queue of four filled, and from the sixth call on every
// number was refused without a trace. The window now logs the calls itself while it waits for a
// key, whether a call or the hotkey opened it, over the prompt or over a busy program, and while a
// field is being typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/calls.h"
#include "support/window_fixture.h"

namespace zib::window {
namespace {

using testing::config_bytes;
using testing::kAllOptions;
using testing::WindowPc;

constexpr int kCalls = 20;
constexpr double kApart = 50, kAnswerAfter = 12, kPutDownAfter = 1.5;
constexpr std::uint8_t kSerialVector = 0x0C;  // COM1's IRQ 4
constexpr std::uint8_t kF4 = pc::scan::kF1 + 3;

struct Way {
  const char* name;
  std::vector<std::string> autoexec;
  bool hotkey;      // opened by Ctrl+Alt+K before the first call; else the first call opens it
  bool book_field;  // a book field half typed all the while
};

// The PC's time of day, as DOS gives it, in whole seconds.
std::int64_t pc_seconds(pc::Machine& m) {
  return static_cast<std::int64_t>(std::uint64_t{m.bios.tick_count()} * 65536 / 1193182);
}

std::int64_t stamp_seconds(const std::string& entry) {
  return std::stoi(entry.substr(11, 2)) * 3600 + std::stoi(entry.substr(14, 2)) * 60 +
         std::stoi(entry.substr(17, 2));
}

std::uintmax_t log_size(const WindowPc& pc) {
  std::error_code ec;
  auto n = std::filesystem::file_size(pc.file("zib.log"), ec);
  return ec ? 0 : n;
}

void PrintTo(const Way& way, std::ostream* out) {
  *out << way.name;
}

class CallsUnderTheWindow : public ::testing::TestWithParam<Way> {};

TEST_P(CallsUnderTheWindow, EveryCallIsLoggedInOrderAtItsTime) {
  const Way& way = GetParam();
  WindowPc pc({.line = true, .files = {{"config.zib", config_bytes(kAllOptions)}}, .autoexec = way.autoexec});
  // A reception is the serial-line interrupt that lasts, interrupts off, while the number comes.
  struct Reception {
    pc::Ticks end;
    std::int64_t pc_time;
    std::string number;
  };
  std::vector<Reception> receptions;
  pc.m.cpu.on_interrupt([&](const pc::Cpu::InterruptCall& c) {
    if (c.vector == kSerialVector && c.returned - c.raised > pc::seconds(0.5)) {
      const auto& n = pc.state().received_number;
      receptions.push_back({c.returned, pc_seconds(pc.m), std::string(n.begin(), n.begin() + 8)});
    }
  });
  pc.run_for(0.5);
  if (way.hotkey) {
    pc.hotkey();
    ASSERT_EQ(pc.state().window_state, core::WindowState::open);
  }
  if (way.book_field) {
    for (int i = 0; i < 4 && pc.state().focus_pane != core::FocusPane::book; ++i) pc.key(pc::scan::kTab);
    ASSERT_EQ(pc.state().focus_pane, core::FocusPane::book);
    pc.key(kF4);
    pc.type("Ali");
  }

  std::vector<pc::Ticks> logged;
  std::vector<std::string> rows_before;
  for (int i = 0; i < kCalls; ++i) {
    pc::Ticks rang = pc.m.now();
    ASSERT_TRUE(pc.line->place_call(test_support::call_from_2334567())) << i;
    while (log_size(pc) < 68u * (i + 1) && pc.m.now() < rang + pc::seconds(kAnswerAfter)) pc.run_for(0.05);
    logged.push_back(pc.m.now());
    if (i == 0)
      for (int row = 8; row <= 17; ++row) rows_before.push_back(pc.text(row, 2, 68));
    pc.m.run_until(rang + pc::seconds(kAnswerAfter));
    pc.line->lift_handset();
    pc.run_for(kPutDownAfter);
    pc.line->replace_handset();
    pc.line->hang_up_caller();
    pc.m.run_until(rang + pc::seconds(kApart));
  }

  EXPECT_EQ(pc.state().window_state, core::WindowState::open) << "open all the while";
  ASSERT_EQ(receptions.size(), static_cast<std::size_t>(kCalls));
  std::string log = pc.get("zib.log");
  ASSERT_EQ(log.size(), 68u * kCalls);
  for (int i = 0; i < kCalls; ++i) {
    std::string e = log.substr(68 * i, 68);
    // The number as it was received: at some phases of the line the leading 2 comes out as "?".
    EXPECT_EQ(e.substr(20, 8), receptions[i].number) << i;
    EXPECT_EQ(e.substr(21, 7), "334567 ") << i;
    EXPECT_LE(logged[i] - receptions[i].end, pc::seconds(1) + pc::seconds(0.05)) << i;
    EXPECT_LE(std::abs(stamp_seconds(e) - receptions[i].pc_time), 3) << i << ": " << e.substr(0, 20);
    if (i > 0) {
      EXPECT_GT(stamp_seconds(e), stamp_seconds(log.substr(68 * (i - 1), 68))) << i;
    }
  }

  if (way.book_field) {
    // Nothing of the window was drawn while the field was typed: the text so far and the log rows
    // as they were; the redraw comes when the field ends.
    EXPECT_EQ(pc.text(3, 9, 4), "Ali\x04");
    for (int row = 8; row <= 17; ++row) EXPECT_EQ(pc.text(row, 2, 68), rows_before[row - 8]) << row;
    pc.type("ce");
    pc.key(pc::scan::kEnter);
    EXPECT_EQ(pc.get("notebook.dbf").substr(322 + 24, 6), "Alice ");
  }
  // The log shows the newest entry on its last page, on the last row.
  EXPECT_EQ(pc.text(17, 2, 27), log.substr(68 * (kCalls - 1), 27));
  EXPECT_EQ(pc.text(8, 2, 27), log.substr(68 * (kCalls - 10), 27));
}

INSTANTIATE_TEST_SUITE_P(Ways, CallsUnderTheWindow,
                         ::testing::Values(Way{"OpenedByTheFirstCall", {"ZIB 1"}, false, false},
                                           Way{"OpenedByTheHotkeyAtThePrompt", {"ZIB 1"}, true, false},
                                           Way{"OpenedByTheHotkeyOverBusy", {"ZIB 1", "BUSY"}, true, false},
                                           Way{"WithABookFieldHalfTyped", {"ZIB 1"}, true, true}),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zib::window
