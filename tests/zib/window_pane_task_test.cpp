// The panes' operations that take several DOS calls stay whole when the call-record task runs in
// between and uses the same handles: the task is run just before one read of the operation, for
// every read in turn, and the operation must come out as it does without it.
#include <gtest/gtest.h>

#include <functional>

#include "support/pane_fixture.h"
#include "zib/records/call_recorder.h"
#include "zib/window/book_pane.h"
#include "zib/window/log_pane.h"

namespace zib::window {
namespace {

using testing::RecordsPc;
using testing::screen_text;

constexpr std::uint8_t kDosRead = 0x3F;
constexpr std::uint8_t kAnyCall = 0;

// Runs `operation` with the call-record task (a call from 3333333 waiting) started just before the
// DOS read numbered `at` (from 1), or with kAnyCall just after the DOS call numbered `at`, as a tick
// between two calls would; 0 runs it without the task. Gives whether the task ran. (Just before a
// write the bytes to write already lie in the transfer area the task uses too, which no tick can
// come between, so a write is met after the call before it.)
bool with_task_at(RecordsPc& pc, int at, const std::function<void(pc::Cpu&, core::ResidentState&)>& set_up,
                  const std::function<void(pc::Cpu&, core::ResidentState&)>& operation,
                  std::uint8_t function = kDosRead) {
  bool ran = false;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    set_up(cpu, st);
    st.window_state = core::WindowState::open;
    RecordsPc::receive(st, "3333333");
    pc::FarPtr dos = cpu.vector(0x21);
    int calls = 0;
    bool in_task = false;
    auto task = [&] {
      in_task = true;
      records::record_call(cpu, st);
      in_task = false;
      ran = true;
    };
    cpu.set_vector(0x21, cpu.define_code({0x9000, 0}, [&, dos](pc::Registers& r) {
      bool now = !in_task && (function == kAnyCall || r.ah() == function) && ++calls == at;
      if (now && function != kAnyCall) task();
      cpu.chain(dos, r);
      if (now && function == kAnyCall) task();
    }));
    operation(cpu, st);
    cpu.set_vector(0x21, dos);
  });
  return ran;
}

records::testing::Bytes three_records() {
  return testing::make_full_book({
      {{"1111111", "01.01.94", "Anna Alpha", "first", "Street 1", "555-1"}},
      {{"2222222", "02.02.94", "Bert Beta", "second", "Street 2", "555-2"}},
      {{"3333333", "03.03.94", "Carl Gamma", "third", "Street 3", "555-3"}},
  });
}

TEST(PanesUnderTheCallRecord, RecordDrawingAndBookSearchStayWhole) {
  auto set_up = [](pc::Cpu& cpu, core::ResidentState& st) {
    st.record_pos = records::book::record_position(1);
    book_pane::set_up(cpu, st);
  };
  for (int at = 0; at <= 8; ++at) {
    RecordsPc pc;
    pc.put("notebook.dbf", three_records());
    bool ran = with_task_at(pc, at, set_up,
                            [](pc::Cpu& cpu, core::ResidentState& st) { book_pane::draw_record(cpu, st); });
    EXPECT_EQ(ran, at >= 1 && at <= 6) << at;
    auto& m = pc.machine();
    EXPECT_EQ(screen_text(m, 1, 9, 7), "2222222") << at;
    EXPECT_EQ(screen_text(m, 3, 9, 9), "Bert Beta") << at;
    EXPECT_EQ(screen_text(m, 6, 9, 5), "555-2") << at;
    EXPECT_EQ(pc.state().drawn_record_pos, records::book::record_position(1)) << at;
    if (ran) {
      EXPECT_EQ(pc.state().caller_record_pos, records::book::record_position(2)) << at;
      EXPECT_EQ(records::testing::text(pc.get("zib.log")).substr(28, 10), "Carl Gamma") << at;
    }
  }
  // The search reads six pieces a record; the task's own lookup reads the book in between.
  for (int at = 0; at <= 18; ++at) {
    RecordsPc pc;
    pc.put("notebook.dbf", three_records());
    bool found = false;
    with_task_at(pc, at, set_up, [&](pc::Cpu& cpu, core::ResidentState& st) {
      std::copy_n("Street 3", 8, st.search_text.begin());
      st.search_len = 8;
      found = book_pane::find_in_book(cpu, st);
    });
    EXPECT_TRUE(found) << at;
    EXPECT_EQ(pc.state().record_pos, records::book::record_position(2)) << at;
  }
}

// The append reads nothing: it seeks to the end, to the record and to the count, and writes the
// record and the count. The task comes in after each of those calls in turn.
TEST(PanesUnderTheCallRecord, AppendStaysWhole) {
  for (int at = 0; at <= 6; ++at) {
    RecordsPc pc;
    pc.put("notebook.dbf", three_records());
    bool ran = with_task_at(pc, at, book_pane::set_up, book_pane::append_blank_record, kAnyCall);
    EXPECT_EQ(ran, at >= 1 && at <= 5) << at;
    records::testing::Bytes b = pc.get("notebook.dbf");
    EXPECT_EQ(b.size(), 322u + 235 * 4) << at;
    EXPECT_EQ(records::testing::stored_count(b), 4u) << at;
    EXPECT_EQ(std::count(b.begin() + 321 + 235 * 3, b.end(), ' '), 236) << at;
  }
}

TEST(PanesUnderTheCallRecord, LogDrawingAndSearchStayWhole) {
  std::string log;
  for (int k = 0; k < 12; ++k)
    log += testing::log_entry(k + 1, std::to_string(1000000 + k), "Caller " + std::to_string(k));
  auto set_up = [](pc::Cpu& cpu, core::ResidentState& st) {
    book_pane::set_up(cpu, st);
    log_pane::set_up(cpu, st);
  };
  for (int at = 0; at <= 21; ++at) {
    RecordsPc pc;
    pc.put("notebook.dbf", three_records());
    pc.put("zib.log", records::testing::bytes(log));
    bool ran = with_task_at(pc, at, set_up,
                            [](pc::Cpu& cpu, core::ResidentState& st) { log_pane::redraw(cpu, st); });
    EXPECT_EQ(ran, at >= 1 && at <= 20) << at;
    for (int row = 0; row < 10; ++row)
      EXPECT_EQ(screen_text(pc.machine(), 8 + row, 2, 68), log.substr(68 * (2 + row), 68))
          << at << " row " << row;
    if (ran) {
      EXPECT_EQ(pc.get("zib.log").size(), log.size() + 68) << at;
    }
  }
  for (int at = 0; at <= 20; ++at) {
    RecordsPc pc;
    pc.put("notebook.dbf", three_records());
    pc.put("zib.log", records::testing::bytes(log));
    bool found = false;
    with_task_at(pc, at, set_up, [&](pc::Cpu& cpu, core::ResidentState& st) {
      std::copy_n("Caller 9", 8, st.search_text.begin());
      st.search_len = 8;
      found = log_pane::find_in_log(cpu, st, 0);
    });
    EXPECT_TRUE(found) << at;
    EXPECT_EQ(pc.state().log_view_pos, 9u * 68) << at;
  }
}

}  // namespace
}  // namespace zib::window
