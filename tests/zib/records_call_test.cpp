// The call-record task: from a received number to a 68-byte entry in zib.log.
#include <gtest/gtest.h>

#include "support/records_fixture.h"
#include "zib/core/send_eoi.h"
#include "zib/line/number_receiver.h"
#include "zib/program/dispatch.h"
#include "zib/records/call_recorder.h"
#include "zib/records/dos.h"
#include "zib/records/formats.h"

namespace zib::records {
namespace {

using testing::Bytes;
using testing::RecordsPc;

constexpr std::string_view kLongName = "Margarethe Musterfrau-Beispielhausen, Oberhof 12";  // 48 chars

Bytes caller_book() {
  return testing::make_book({{"5550000", "Somebody Else"}, {"(095)1234567", std::string(kLongName)}});
}

std::vector<std::string> entries(const Bytes& log) {
  std::vector<std::string> e;
  for (std::size_t i = 0; i + 68 <= log.size(); i += 68) e.push_back(testing::text({log.data() + i, 68}));
  return e;
}

std::string name_part(const std::string& entry) {
  return entry.substr(27);
}

TEST(StampLogEntry, DateAndTimeAsTwoDigitsEach) {
  struct Case {
    pc::DosDate date;
    std::uint32_t seconds;
    std::string_view stamp;
  };
  const Case cases[] = {
      {{1995, 3, 5}, 9 * 3600 + 7 * 60 + 3, " 05-Mar-95 09:07:03 "},
      {{1999, 12, 31}, 23 * 3600 + 59 * 60 + 50, " 31-Dec-99 23:59:50 "},
      {{2000, 1, 1}, 0, " 01-Jan-00 00:00:00 "},
      {{2003, 10, 20}, 12 * 3600 + 30 * 60, " 20-Oct-03 12:30:00 "},
  };
  for (const Case& c : cases) {
    RecordsPc pc({}, pc::MachineConfig{.boot_seconds = c.seconds}, c.date);
    std::string stamp;
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      // A few ticks into the second, clear of the rounding of ticks to seconds.
      cpu.sti();
      for (int i = 0; i < 5; ++i) cpu.halt();
      stamp_log_entry(cpu, st);
      stamp = testing::text(st.log_entry().first(20));
    });
    EXPECT_EQ(stamp, c.stamp);
  }
}

TEST(RecordCall, FoundCallerIsLoggedWithTheFirstFortyCharactersOfName) {
  RecordsPc pc;
  pc.put("notebook.dbf", caller_book());
  ASSERT_FALSE(pc.exists("zib.log"));
  RecordsPc::receive(pc.state(), "1234567");
  pc.run([](pc::Cpu& cpu, core::ResidentState& st) { record_call(cpu, st); });

  Bytes log = pc.get("zib.log");
  ASSERT_EQ(log.size(), 68u);  // created with one entry
  std::string e = testing::text(log);
  EXPECT_EQ(e.substr(20, 8), "1234567 ");
  EXPECT_EQ(e.substr(28), kLongName.substr(0, 40));
  EXPECT_EQ(pc.state().record_pos, book::record_position(1));
  EXPECT_EQ(pc.state().last_record_pos, book::record_position(1));
  EXPECT_EQ(pc.state().window_state, core::WindowState::requested);  // Show Wind. is on by default
  EXPECT_EQ(pc.state().number_pending, 1) << "raised by the line side, cleared by the dispatch";
  EXPECT_EQ(pc.get("notebook.dbf"), caller_book());
}

TEST(RecordCall, UnknownNumberFailedReceptionAndMissingBook) {
  RecordsPc pc;
  pc.put("notebook.dbf", caller_book());
  pc.state().settings.option_flags &= static_cast<std::uint8_t>(~core::option::kShowWindow);
  // A long name first, so that the entries after it show they are blanked.
  for (std::string_view n : {"1234567", "7777777", "Unknown "}) RecordsPc::receive(pc.state(), n);
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    record_call(cpu, st);
    EXPECT_EQ(st.record_pos, book::record_position(1));
    st.record_pos = 322;
    std::filesystem::remove(pc.file("notebook.dbf"));
    RecordsPc::receive(st, "7654321");
    record_call(cpu, st);
  });
  auto e = entries(pc.get("zib.log"));
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1].substr(20, 7), "7777777");
  EXPECT_EQ(name_part(e[1]), std::string(41, ' '));
  EXPECT_EQ(e[2].substr(20, 7), "Unknown");
  EXPECT_EQ(name_part(e[2]), std::string(41, ' '));
  EXPECT_EQ(e[3].substr(20, 7), "7654321");
  EXPECT_EQ(name_part(e[3]), std::string(41, ' '));  // the spaces behind the received number
  EXPECT_EQ(pc.state().record_pos, 322u) << "not found: record_pos unchanged";
  EXPECT_EQ(pc.state().window_state, core::WindowState::closed);
}

TEST(RecordCall, UnderTheOpenWindowSharedHandlesAndWorkBufferAreLeftAsFound) {
  RecordsPc pc;
  pc.put("notebook.dbf", caller_book());
  pc.put("zib.log", testing::bytes(std::string(68 * 3, '.')));
  const std::string edited = "Text the user is editing in the window, 50 chars!";
  std::uint32_t book_pos = 0, log_pos = 0;
  std::string read_after;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    st.window_state = core::WindowState::open;
    st.notebook_handle = *open_book(cpu, st);
    st.log_handle = *open_log(cpu, st);
    st.last_record_pos = book::record_position(1);
    st.record_pos = book::record_position(0);
    std::copy(edited.begin(), edited.end(), st.work_buffer().begin());
    // The window is in the middle of an operation on both files.
    dos::seek(cpu, st.notebook_handle, dos::Whence::kStart, 346);
    dos::seek(cpu, st.log_handle, dos::Whence::kStart, 68 + 28);

    RecordsPc::receive(st, "1234567");
    record_call(cpu, st);

    book_pos = *dos::seek(cpu, st.notebook_handle, dos::Whence::kCurrent, 0);
    log_pos = *dos::seek(cpu, st.log_handle, dos::Whence::kCurrent, 0);
    std::array<std::uint8_t, 16> next{};
    dos::read(cpu, st, st.notebook_handle, next);
    read_after = testing::text(next);
  });
  auto& st = pc.state();
  EXPECT_EQ(testing::text(st.work_buffer().first(edited.size())), edited);
  EXPECT_EQ(book_pos, 346u);
  EXPECT_EQ(log_pos, 68u + 28);
  EXPECT_EQ(read_after, "Somebody Else   ") << "the window's handle is still open and in place";
  EXPECT_EQ(st.record_pos, book::record_position(0)) << "never moved under a window operation";
  EXPECT_EQ(st.caller_record_pos, book::record_position(1));
  EXPECT_EQ(st.window_state, core::WindowState::open);
  auto e = entries(pc.get("zib.log"));
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[3].substr(28), kLongName.substr(0, 40));
}

// The task as the tick starts it, counted: how many ran at once at most.
struct TaskCount {
  static inline int running = 0, most = 0;
  static void record_call(pc::Cpu& cpu, core::ResidentState& st) {
    most = std::max(most, ++running);
    records::record_call(cpu, st);
    --running;
  }
  static void none(pc::Cpu&, core::ResidentState&) {}
};
constexpr program::TickRoutines kCounted{TaskCount::none, TaskCount::record_call, TaskCount::none,
                                         TaskCount::none};

// A second call is received while the task of the first runs, its lookup in a long book taking
// several ticks; ticks keep coming. The reception must not land in number_buffer, which holds the
// window's parked work_buffer then, and no tick may start a second task inside the first: the
// running task takes the second number itself.
TEST(RecordCall, ACallReceivedWhileTheTaskRunsIsLoggedAfterTheFirst) {
  RecordsPc pc;
  std::vector<testing::Rec> recs(400, {"5550000", "Somebody Else"});
  recs.push_back({"1234567", std::string(kLongName)});
  pc.put("notebook.dbf", testing::make_book(recs));
  const std::string parked = "Text the user is editing in the window, 50 chars!";
  bool received_during_task = false;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    // The task's time goes by inside its DOS calls, so every nested tick would find InDOS set; an
    // InDOS flag that stays clear stands for the ticks that come between two of the calls.
    st.indos_ptr = {0x0050, 0x00F0};
    st.settings.option_flags &= static_cast<std::uint8_t>(~core::option::kShowWindow);
    st.window_state = core::WindowState::open;  // open, a field being edited
    std::copy(parked.begin(), parked.end(), st.work_buffer().begin());
    st.prev_timer = cpu.vector(0x08);
    cpu.set_vector(0x08, cpu.define_code({0x2000, 0x0100}, [&cpu, &st](pc::Registers& r) {
      program::timer_hook(cpu, st, r, kCounted);
    }));
    // The serial line's interrupt, ending as the line event handler ends a reception.
    cpu.set_vector(0x0C, cpu.define_code({0x2000, 0x0200}, [&](pc::Registers&) {
      received_during_task = TaskCount::running == 1;
      const std::string stored = "C17654D32C";
      line::decode_number(st, std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
      core::push_number(st, st.received_number);
      core::send_eoi(cpu);
    }));
    pc.machine().pic.write(0x21, 0x00);
    RecordsPc::receive(st, "1234567");
    // The first call's task starts at the next tick; the second call comes a tick later.
    pc.machine().scheduler.at(pc::timer_ticks(2), [&] { pc.machine().pic.pulse(4); });
    cpu.sti();
    for (int i = 0; i < 40 && pc.get("zib.log").size() < 2 * 68u; ++i) cpu.halt();
    cpu.cli();
  });
  EXPECT_TRUE(received_during_task);
  EXPECT_EQ(TaskCount::most, 1);
  auto e = entries(pc.get("zib.log"));
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].substr(20, 7), "1234567");
  EXPECT_EQ(e[0].substr(28), kLongName.substr(0, 40));
  EXPECT_EQ(e[1].substr(20, 8), "2334567 ");
  EXPECT_EQ(testing::text(pc.state().work_buffer().first(parked.size())), parked);
}

// Runs ticks, each giving the dispatch its chance to start the task, until the kept entries are
// written; gives the number of ticks that took.
int retry_until_written(pc::Cpu& cpu, core::ResidentState& st) {
  int ticks = 0;
  while (st.unwritten_count != 0 && ticks < 100) {
    cpu.halt();
    ++ticks;
    program::run_pending_record(cpu, st);
  }
  return ticks;
}

TEST(RecordCall, EntriesDosCannotTakeAreWrittenLaterInOrder) {
  RecordsPc pc;
  pc.put("notebook.dbf", caller_book());
  pc.put("zib.log", testing::bytes(std::string(68, '.')));
  int ticks = 0;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    cpu.sti();
    auto& faults = pc.dos().drive().faults();
    auto free = faults.free_bytes;
    // Disk full: a write that gets only part of an entry is taken back.
    faults.free_bytes = 30;
    RecordsPc::receive(st, "1234567");
    record_call(cpu, st);
    EXPECT_EQ(pc.get("zib.log").size(), 68u);
    EXPECT_EQ(st.unwritten_count, 1);
    EXPECT_EQ(st.number_pending, 1) << "the task asks to run again";

    // No free handle either: the next call cannot even open the log.
    std::vector<std::uint16_t> hogs;
    while (auto h = dos::open(cpu, {st.psp_segment, core::kNotebookPath}, 0)) hogs.push_back(*h);
    ASSERT_FALSE(hogs.empty());
    faults.free_bytes = free;
    RecordsPc::receive(st, "5550000");
    st.number_pending = 0;
    record_call(cpu, st);
    EXPECT_EQ(st.unwritten_count, 2);
    ticks = retry_until_written(cpu, st);
    EXPECT_EQ(ticks, 100) << "nothing can be written while no handle is free";

    for (auto h : hogs) dos::close(cpu, h);
    ticks = retry_until_written(cpu, st);
  });
  EXPECT_GE(ticks, 1);
  EXPECT_LE(ticks, static_cast<int>(kRetryTicks));
  EXPECT_EQ(pc.state().unwritten_count, 0);
  EXPECT_EQ(pc.state().number_pending, 0);
  auto e = entries(pc.get("zib.log"));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1].substr(20, 7), "1234567");
  EXPECT_EQ(e[1].substr(28), kLongName.substr(0, 40));
  EXPECT_EQ(e[2].substr(20, 7), "5550000");
  EXPECT_EQ(name_part(e[2]), std::string(41, ' ')) << "the book could not be opened either";
}

TEST(RecordCall, NextCallWritesTheKeptEntriesFirst) {
  RecordsPc pc;
  pc.put("notebook.dbf", caller_book());
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    auto& faults = pc.dos().drive().faults();
    auto free = faults.free_bytes;
    faults.free_bytes = 0;
    RecordsPc::receive(st, "1111111");
    RecordsPc::receive(st, "2222222");
    record_call(cpu, st);
    EXPECT_EQ(st.unwritten_count, 2);
    faults.free_bytes = free;
    RecordsPc::receive(st, "3333333");
    record_call(cpu, st);
  });
  auto e = entries(pc.get("zib.log"));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].substr(20, 7), "1111111");
  EXPECT_EQ(e[1].substr(20, 7), "2222222");
  EXPECT_EQ(e[2].substr(20, 7), "3333333");
  EXPECT_EQ(pc.state().unwritten_count, 0);
}

// Calls beyond the eight kept entries are counted, and the count is one marked entry in the log's
// own format, right where those calls were, as soon as the log takes entries again; a single lost
// call says "call".
TEST(RecordCall, CallsBeyondTheKeepAreCountedInTheLog) {
  for (int lost : {1, 3}) {
    RecordsPc pc;
    pc.put("notebook.dbf", caller_book());
    pc.put("zib.log", testing::bytes(std::string(68, '.')));
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      auto& faults = pc.dos().drive().faults();
      auto free = faults.free_bytes;
      faults.free_bytes = 0;
      for (int i = 0; i < 8 + lost; ++i) {
        RecordsPc::receive(st, std::string(7, static_cast<char>('1' + i % 9)));
        record_call(cpu, st);
      }
      EXPECT_EQ(st.unwritten_count, 8);
      EXPECT_EQ(st.unkept_count, lost);
      EXPECT_EQ(st.number_pending, 1);
      faults.free_bytes = free;
      RecordsPc::receive(st, "2334567");
      record_call(cpu, st);
      EXPECT_EQ(st.unkept_count, 0);
    });
    auto e = entries(pc.get("zib.log"));
    ASSERT_EQ(e.size(), 11u) << lost;
    EXPECT_EQ(e[0], std::string(68, '.')) << "what was logged before is untouched";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(e[1 + i].substr(20, 7), std::string(7, static_cast<char>('1' + i)));
    EXPECT_EQ(e[9].substr(0, 20), e[10].substr(0, 20)) << "stamped when written";
    std::string marked =
        "Unkept  *** " + std::to_string(lost) + (lost == 1 ? " call" : " calls") + " not kept in the log ***";
    EXPECT_EQ(e[9].substr(20), marked + std::string(48 - marked.size(), ' '));
    EXPECT_EQ(e[10].substr(20, 7), "2334567");
  }
}

// A log whose length is no multiple of 68 (a torn last entry: a power cut, an outside tool) has the
// torn entry completed before the next is appended: its missing number bytes "?", the rest spaces.
// Before, the append went to the raw end, and that entry and every later one stood out of line for
// the window, zib log and the lookup.
TEST(RecordCall, ATornLastEntryIsCompletedBeforeTheNextIsAppended) {
  const std::string whole = " 01-Jan-95 08:00:00 1112223 Logged before" + std::string(27, ' ');
  struct Case {
    std::size_t entries;  // whole ones before the torn one
    std::size_t torn;     // bytes of the torn entry that are there
    std::string completed;
  };
  const Case cases[] = {
      {0, 67, whole.substr(0, 67) + " "},  // a log of 67 bytes: the next entry at offset 68
      {1, 67, whole.substr(0, 67) + " "},
      {1, 23, whole.substr(0, 23) + "????" + std::string(41, ' ')},
      {1, 10, whole.substr(0, 10) + std::string(10, ' ') + "???????" + std::string(41, ' ')},
      {1, 1, " " + std::string(19, ' ') + "???????" + std::string(41, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " whole entries and " + std::to_string(c.torn) + " bytes");
    RecordsPc pc;
    std::string log;
    for (std::size_t i = 0; i < c.entries; ++i) log += whole;
    pc.put("zib.log", testing::bytes(log + whole.substr(0, c.torn)));
    RecordsPc::receive(pc.state(), "2334567");
    pc.run([](pc::Cpu& cpu, core::ResidentState& st) { record_call(cpu, st); });
    auto e = entries(pc.get("zib.log"));
    ASSERT_EQ(pc.get("zib.log").size(), 68u * (c.entries + 2));
    for (std::size_t i = 0; i < c.entries; ++i) EXPECT_EQ(e[i], whole);
    EXPECT_EQ(e[c.entries], c.completed);
    EXPECT_EQ(e[c.entries + 1].substr(20, 8), "2334567 ") << "the new entry on an entry boundary";
  }
}

// A number that comes while the queue is full is refused and counted; the count goes into the log
// as the "not kept" entry behind the numbers the queue held.
TEST(RecordCall, NumbersTheFullQueueRefusedAreCountedBehindTheQueuedOnes) {
  RecordsPc pc;
  constexpr std::size_t kSize = core::ResidentState::kNumberQueueSize;
  for (std::size_t i = 0; i < kSize + 2; ++i) RecordsPc::receive(pc.state(), std::to_string(1000000 + i));
  pc.run([](pc::Cpu& cpu, core::ResidentState& st) { record_call(cpu, st); });
  auto e = entries(pc.get("zib.log"));
  ASSERT_EQ(e.size(), kSize + 1);
  for (std::size_t i = 0; i < kSize; ++i) EXPECT_EQ(e[i].substr(20, 7), std::to_string(1000000 + i));
  EXPECT_EQ(e[kSize].substr(20, 43), "Unkept  *** 2 calls not kept in the log ***");
  EXPECT_EQ(pc.state().unkept_count, 0);
}

}  // namespace
}  // namespace zib::records
