// The call-log pane's routines over the log, run on the simulated PC through DOS.
#include <gtest/gtest.h>

#include "support/pane_fixture.h"
#include "zib/records/dos.h"
#include "zib/window/book_pane.h"
#include "zib/window/log_pane.h"

namespace zib::window::log_pane {
namespace {

using testing::Bytes;
using testing::RecordsPc;
using testing::screen_text;

// n entries, the k-th from number 10000k and named "Caller k", then `extra` bytes of a partial one.
std::string make_log(int n, std::size_t extra = 0) {
  std::string log;
  for (int k = 0; k < n; ++k)
    log += testing::log_entry(k + 1, std::to_string(1000000 + k), "Caller " + std::to_string(k));
  return log + testing::log_entry(n + 1, "9999999", "Partial entry").substr(0, extra);
}

struct Opened {
  std::uint16_t handle;
  std::uint32_t view_pos, view_last;
  int last_row;
};

Opened open_log_of(const std::string& log, core::FocusPane focus = core::FocusPane::options) {
  RecordsPc pc;
  pc.put("zib.log", records::testing::bytes(log));
  pc.state().focus_pane = focus;
  pc.run([](pc::Cpu& cpu, core::ResidentState& st) { log_pane::set_up(cpu, st); });
  auto& st = pc.state();
  return {st.log_handle, st.log_view_pos, st.log_view_last, (st.log_last_bar - 1) / 160};
}

TEST(LogPane, OpensOnTheLastPageOnEntryBoundaries) {
  struct Case {
    const char* what;
    std::string log;
    std::uint32_t view;
    int last_row;
  };
  const Case cases[] = {
      {"one entry", make_log(1), 0, 8},
      {"nine entries", make_log(9), 0, 16},
      {"nine and a partial head", make_log(9, 67), 0, 17},
      {"ten entries", make_log(10), 0, 17},
      {"twelve entries", make_log(12), 2 * 68, 17},
      // Cut by a crash: the partial entry takes the last row once its stamp and number are there.
      {"twelve and 30 bytes", make_log(12, 30), 3 * 68, 17},
      {"twelve and 26 bytes", make_log(12, 26), 2 * 68, 17},
  };
  for (const Case& c : cases) {
    Opened o = open_log_of(c.log);
    EXPECT_NE(o.handle, 0) << c.what;
    EXPECT_EQ(o.view_pos, c.view) << c.what;
    EXPECT_EQ(o.view_last, c.view) << c.what;
    EXPECT_EQ(o.last_row, c.last_row) << c.what;
  }
}

TEST(LogPane, LogShorterThanOneEntryIsMissing) {
  for (std::size_t size : {std::size_t{0}, std::size_t{67}}) {
    RecordsPc pc;
    pc.put("zib.log", records::testing::bytes(make_log(0, size)));
    pc.run([](pc::Cpu& cpu, core::ResidentState& st) { log_pane::set_up(cpu, st); });
    EXPECT_EQ(pc.state().log_handle, 0) << size;
    EXPECT_EQ(screen_text(pc.machine(), 12, 26, 14), "File not found") << size;
  }
  RecordsPc none;
  none.run([](pc::Cpu& cpu, core::ResidentState& st) { log_pane::set_up(cpu, st); });
  EXPECT_EQ(screen_text(none.machine(), 12, 26, 14), "File not found");
}

TEST(LogPane, BarOpensOnTheNewestEntryWithTheKeyboardOnThePane) {
  RecordsPc pc;
  pc.put("zib.log", records::testing::bytes(make_log(3)));
  pc.state().focus_pane = core::FocusPane::log;
  pc.run([](pc::Cpu& cpu, core::ResidentState& st) { log_pane::set_up(cpu, st); });
  EXPECT_EQ(pc.state().bar_last, 0x0463 + 160 * 3);
  EXPECT_EQ(pc.state().cursor_pos, 0x0463 + 160 * 3);
}

TEST(LogPane, EntriesAreDrawnAndRowsWithoutOneBlanked) {
  RecordsPc pc;
  pc.put("zib.log", records::testing::bytes(make_log(12, 40)));
  pc.state().focus_pane = core::FocusPane::log;
  auto& m = pc.machine();
  std::vector<std::string> last_page;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    log_pane::set_up(cpu, st);
    testing::fill_screen(m, '#');
    log_pane::redraw(cpu, st);
    for (int row = 8; row <= 17; ++row) last_page.push_back(screen_text(m, row, 2, 68));
    // A search hit among the last entries puts fewer than ten on the page.
    st.log_view_pos = 10 * 68;
    st.cursor_pos = last_bar_for(10);
    log_pane::redraw(cpu, st);
  });
  const std::string whole = make_log(12);
  EXPECT_EQ(last_page[0], whole.substr(3 * 68, 68));
  EXPECT_EQ(last_page[8], whole.substr(11 * 68, 68));
  // The partial entry shows its stamp and number; its name text is not whole.
  EXPECT_EQ(last_page[9], " 13-Jan-95 12:00:00 9999999" + std::string(41, ' '));
  EXPECT_EQ(testing::attribute(m, 8, 2), pc.state().settings.colour_text);

  EXPECT_EQ(screen_text(m, 8, 2, 68), whole.substr(10 * 68, 68));
  EXPECT_EQ(screen_text(m, 10, 2, 12), " 13-Jan-95 1");
  for (int row = 11; row <= 17; ++row) EXPECT_EQ(screen_text(m, row, 2, 68), std::string(68, ' ')) << row;
  EXPECT_EQ(pc.state().bar_last, last_bar_for(3));
  EXPECT_EQ(pc.state().cursor_pos, last_bar_for(3));  // kept on a row with an entry
}

TEST(LogPane, ScrollingStaysWithinTheLog) {
  using Move = void (*)(core::ResidentState&, std::uint32_t);
  struct Case {
    const char* what;
    std::uint32_t view, last;
    Move move;
    std::uint32_t bytes, to;
  };
  const Case cases[] = {
      {"back one entry", 136, 136, scroll_back, 68, 68},
      {"back at the start", 0, 136, scroll_back, 68, 0},
      {"a page back, near the start", 136, 136, scroll_back, 680, 0},
      {"on one entry", 0, 136, scroll_on, 68, 68},
      {"on at the end", 136, 136, scroll_on, 68, 136},
      {"a page on, near the end", 68, 136, scroll_on, 680, 136},
      {"on beyond the last page, after a search hit", 204, 136, scroll_on, 68, 204},
      {"a page on, after a search hit", 204, 136, scroll_on, 680, 204},
      {"on, a log over 4 GB", 0xFFFFFF00u, 0xFFFFFFF0u, scroll_on, 680, 0xFFFFFFF0u},
  };
  for (const Case& c : cases) {
    core::ResidentState st;
    st.log_view_pos = c.view;
    st.log_view_last = c.last;
    c.move(st, c.bytes);
    EXPECT_EQ(st.log_view_pos, c.to) << c.what;
  }
}

// F4's write: the 40 bytes of the name text of a whole entry, nothing else; none into a partial one.
TEST(LogPane, NameTextIsWrittenOnlyIntoAWholeEntry) {
  const std::string before = make_log(3, 50);
  struct Case {
    int row;
    bool written;
  };
  for (const Case& c : {Case{1, true}, Case{2, true}, Case{3, false}}) {
    RecordsPc pc;
    pc.put("zib.log", records::testing::bytes(before));
    bool ok = false;
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      log_pane::set_up(cpu, st);
      blank_field_buffer(st.work_buffer());
      std::copy_n("Annotated", 9, st.work_buffer().begin());
      ok = write_log_name(cpu, st, static_cast<std::uint16_t>(kFirstBar + 160 * c.row));
    });
    std::string want = before;
    if (c.written) want.replace(68 * c.row + 28, 40, "Annotated" + std::string(31, ' '));
    EXPECT_EQ(ok, c.written) << c.row;
    EXPECT_EQ(records::testing::text(pc.get("zib.log")), want) << c.row;
  }
}

struct Found {
  bool hit;
  std::uint32_t view, search_pos;
};

Found search(const std::string& log, std::string_view text, std::uint32_t start) {
  RecordsPc pc;
  pc.put("zib.log", records::testing::bytes(log));
  Found f{};
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    log_pane::set_up(cpu, st);
    std::copy(text.begin(), text.end(), st.search_text.begin());
    st.search_len = static_cast<std::uint8_t>(text.size());
    f.hit = find_in_log(cpu, st, start);
  });
  f.view = pc.state().log_view_pos;
  f.search_pos = pc.state().search_pos;
  EXPECT_EQ(pc.state().search_in_log, 1);
  return f;
}

TEST(LogPane, SearchFindsAnEntryByEitherPiece) {
  std::string log = make_log(12, 30);
  log.replace(5 * 68 + 28, 10, "Zacharias ");
  struct Case {
    std::string_view text;
    std::uint32_t start;
    bool hit;
    std::uint32_t at;
  };
  const Case cases[] = {
      {"Caller 7", 0, true, 7 * 68},
      {"1000004", 0, true, 4 * 68},
      {"Zach", 0, true, 5 * 68},
      {"Caller", 3 * 68, true, 3 * 68},
      {"9999999", 0, true, 12 * 68},       // in the stamp and number of the partial entry
      {"0004 Caller", 0, false, 12 * 68},  // only across the two pieces
      {"", 0, false, 12 * 68},             // an empty text searches the whole log
      {"Caller 1", 13 * 68, false, 13 * 68},
  };
  for (const Case& c : cases) {
    Found f = search(log, c.text, c.start);
    EXPECT_EQ(f.hit, c.hit) << c.text;
    EXPECT_EQ(f.search_pos, c.at) << c.text;
    EXPECT_EQ(f.view, c.hit ? c.at : 3 * 68) << c.text;
  }
}

TEST(LogPane, ShiftF7ContinuesOnlyFromWhereALogSearchStopped) {
  struct Case {
    const char* what;
    std::uint8_t in_log;
    std::uint32_t pos, start;
  };
  const Case cases[] = {
      {"after a hit", 1, 5 * 68, 6 * 68},
      {"after Could not find", 1, 12 * 68, 13 * 68},
      {"after a book search", 0, 557, 0},
      // 322 + 235 x 62 is a multiple of 68: a book search's position is still not an entry.
      {"after a book search on a multiple of 68", 0, 322 + 235 * 62, 0},
      {"from a position off the entry boundaries", 1, 70, 0},
  };
  for (const Case& c : cases) {
    core::ResidentState st;
    st.search_in_log = c.in_log;
    st.search_pos = c.pos;
    EXPECT_EQ(continued_search_start(st), c.start) << c.what;
  }
}

TEST(LogPane, EnterAndInsCarryALoggedNumberIntoTheBook) {
  Bytes book = records::testing::make_book({{"5550000", "Somebody"}, {"1000001", "Known Caller"}});
  std::string log = make_log(2) + testing::log_entry(3, "Unknown", "") + testing::log_entry(4, "7654321", "");
  struct Case {
    const char* what;
    int row;
    bool (*key)(pc::Cpu&, core::ResidentState&);
    bool shown;
    std::uint32_t record_pos;
    std::size_t book_size;
  };
  const std::uint32_t r0 = 322, r1 = 557, r2 = 792;
  const Case cases[] = {
      {"Enter, known", 1, show_logged_caller, true, r1, 792},
      {"Enter, not in the book", 0, show_logged_caller, true, r0, 792},
      {"Ins, known", 1, write_logged_number, true, r1, 792},
      {"Ins, Unknown", 2, write_logged_number, false, r1, 792},
      {"Ins, new", 3, write_logged_number, true, r2, 1027},
  };
  for (const Case& c : cases) {
    RecordsPc pc;
    pc.put("notebook.dbf", book);
    pc.put("zib.log", records::testing::bytes(log));
    pc.state().focus_pane = core::FocusPane::log;
    pc.state().record_pos = r1;
    bool shown = false;
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      book_pane::set_up(cpu, st);
      log_pane::set_up(cpu, st);
      st.cursor_pos = static_cast<std::uint16_t>(kFirstBar + 160 * c.row);
      shown = c.key(cpu, st);
    });
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(pc.state().record_pos, c.record_pos) << c.what;
    Bytes b = pc.get("notebook.dbf");
    EXPECT_EQ(b.size(), c.book_size) << c.what;
    if (c.book_size > 792) {
      EXPECT_EQ(records::testing::text({b.data() + r2, 15}), "7654321        ");
      EXPECT_EQ(records::testing::stored_count(b), 3u);
    }
  }
}

// Without the book, or on a row whose entry is not whole, Enter and Ins do nothing.
TEST(LogPane, EnterAndInsNeedTheBookAndAWholeEntry) {
  for (bool with_book : {false, true}) {
    RecordsPc pc;
    if (with_book) pc.put("notebook.dbf", records::testing::make_book({{"1", "A"}}));
    pc.put("zib.log", records::testing::bytes(make_log(1, 40)));
    bool enter = true, ins = true;
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      book_pane::set_up(cpu, st);
      log_pane::set_up(cpu, st);
      st.cursor_pos = static_cast<std::uint16_t>(kFirstBar + (with_book ? 160 : 0));
      enter = show_logged_caller(cpu, st);
      ins = write_logged_number(cpu, st);
    });
    EXPECT_FALSE(enter);
    EXPECT_FALSE(ins);
    if (with_book) {
      EXPECT_EQ(pc.get("notebook.dbf").size(), 557u);
    }
  }
}

}  // namespace
}  // namespace zib::window::log_pane
