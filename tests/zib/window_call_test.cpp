// The window an incoming call opens (Show Wind. on): it opens by itself once the call is logged,
// and closes by itself at the hold's time-out only while no key at all has been pressed; F10 in it
// frees the held line at once.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/calls.h"
#include "support/mcr_values.h"
#include "support/records_fixture.h"
#include "support/window_fixture.h"
#include "zib/line/line_hold.h"

namespace zib::window {
namespace {

using testing::config_bytes;
namespace option = core::option;
using testing::WindowPc;

constexpr std::uint8_t kShowWindowAndAutolift = 0x0D;  // Sound, Show Wind., Autolift

// The MCR's writes, with the interrupt flag as each found it.
class McrWrites final : public pc::PortDevice {
 public:
  McrWrites(pc::Machine& m) : m_(m) { m.ports.claim(0x3FC, 0x3FC, this); }
  std::uint8_t read(std::uint16_t port) override { return m_.com(1).read(port); }
  void write(std::uint16_t port, std::uint8_t v) override {
    writes.push_back({v, m_.cpu.interrupts_enabled()});
    m_.com(1).write(port, v);
  }
  std::uint8_t peek(std::uint16_t port) const override { return m_.com(1).peek(port); }
  struct Write {
    std::uint8_t value;
    bool interrupts;
  };
  std::vector<Write> writes;

 private:
  pc::Machine& m_;
};

using test_support::call_from_2334567;

// A call seized by Autolift and logged; the window it asks for is open, the line still held.
struct CallWindow {
  WindowPc pc{{.line = true, .files = {{"config.zib", config_bytes(kShowWindowAndAutolift)}}}};
  CallWindow() {
    pc.line->place_call(call_from_2334567());
    pc.run_for(6);
  }
};

TEST(CallWindow, OpensByItselfAndClosesAtTheHoldTimeOutWhenNoKeyCame) {
  CallWindow w;
  auto& s = w.pc.state();
  ASSERT_EQ(s.line_held, 1);
  EXPECT_EQ(s.window_state, core::WindowState::open);
  EXPECT_EQ(s.window_by_hotkey, 0);
  EXPECT_EQ(w.pc.text(0, 66, 5), "v0.04");
  w.pc.run_for(pc::to_seconds(pc::timer_ticks(s.line_hold_ticks)) - 0.5);
  EXPECT_EQ(s.window_state, core::WindowState::open) << "open until the hold ends";
  w.pc.run_for(1);
  EXPECT_EQ(s.line_held, 0);
  EXPECT_EQ(s.window_state, core::WindowState::closed);
  EXPECT_EQ(w.pc.m.video.row_text(0).substr(0, 4), "C:\\>") << "the prompt's screen is back";
}

TEST(CallWindow, StaysOpenAfterAnyFirstKeyOrWhenTheCallIsAnsweredAtTheSet) {
  struct Case {
    const char* what;
    std::function<void(WindowPc&)> act;
    std::uint8_t by_hotkey;
  };
  const Case cases[] = {
      {"a key of no pane", [](WindowPc& pc) { pc.type("x"); }, 1},
      {"F10, which also frees the line", [](WindowPc& pc) { pc.key(pc::scan::kF10); }, 1},
      {"the handset lifted: the hold ends by DCD", [](WindowPc& pc) { pc.line->lift_handset(); }, 0},
  };
  for (const Case& c : cases) {
    CallWindow w;
    c.act(w.pc);
    w.pc.run_for(pc::to_seconds(pc::timer_ticks(line::kLineHoldTicks)) + 1);
    EXPECT_EQ(w.pc.state().line_held, 0) << c.what;
    EXPECT_EQ(w.pc.state().window_state, core::WindowState::open) << c.what;
    EXPECT_EQ(w.pc.state().window_by_hotkey, c.by_hotkey) << c.what;
  }
}

TEST(CallWindow, F10FreesTheHeldLineWithInterruptsOffThroughout) {
  CallWindow w;
  McrWrites mcr(w.pc.m);
  ASSERT_EQ(w.pc.state().line_held, 1);
  w.pc.key(pc::scan::kF10);
  auto& s = w.pc.state();
  EXPECT_EQ(s.line_held, 0);
  EXPECT_EQ(s.dial_state, core::DialState::idle);
  EXPECT_EQ(s.line_hold_ticks, line::kLineHoldTicks);
  EXPECT_EQ(s.dcd_hold_ticks, line::kDcdHoldTicks);
  EXPECT_EQ(w.pc.m.com(1).mcr(), test_support::mcr_value::kIdle);
  EXPECT_FALSE(w.pc.m.system_port.speaker_sounding());
  ASSERT_FALSE(mcr.writes.empty());
  EXPECT_EQ(mcr.writes.back().value, test_support::mcr_value::kIdle);
  EXPECT_FALSE(mcr.writes.back().interrupts) << "no tick can come between the release's stores";
  w.pc.run_for(1);
  EXPECT_EQ(w.pc.m.com(1).mcr(), test_support::mcr_value::kIdle) << "nothing loops the line again";
}

// A call while a window opened by the hotkey over a busy program is open: the call-record task runs
// in a tick underneath it and finds the caller, and the next record drawing shows that record.
TEST(CallWindow, ACallerFoundWhileTheWindowIsOpenIsShownAtTheNextRecordDrawing) {
  auto book = records::testing::make_book({{"1111111", "A"}, {"2222222", "B"}, {"2334567", "Caller"}});
  WindowPc pc({.line = true,
               .files = {{"config.zib", config_bytes(option::kSound | option::kAutolift)},
                         {"notebook.dbf", std::string(book.begin(), book.end())}},
               .autoexec = {"ZIB 1", "BUSY"}});
  pc.run_for(0.5);
  pc.hotkey();
  ASSERT_EQ(pc.state().window_state, core::WindowState::open);
  pc.line->place_call(call_from_2334567());
  pc.run_for(6);
  EXPECT_EQ(pc.get("zib.log").size(), 68u) << "recorded while the window is open";
  EXPECT_EQ(pc.state().caller_record_pos, 792u);
  EXPECT_EQ(pc.text(3, 9, 6), "A     ") << "record 0 until the record is drawn again";
  // The log pane, which came with the call's entry (there was no log when the window opened), the
  // dial pane, then the book.
  pc.keys({pc::scan::kTab, pc::scan::kTab, pc::scan::kTab});
  ASSERT_EQ(pc.state().focus_pane, core::FocusPane::book);
  pc.key(pc::scan::kPgUp);  // on record 0 it stays there, and the record is drawn again
  EXPECT_EQ(pc.state().record_pos, 792u);
  EXPECT_EQ(pc.state().caller_record_pos, 0u);
  EXPECT_EQ(pc.text(3, 9, 6), "Caller");
}

}  // namespace
}  // namespace zib::window
