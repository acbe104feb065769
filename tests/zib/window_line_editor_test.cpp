// LineEditor: the key step on key sequences alone, and the shell on a machine, typed on its
// keyboard and read back from video memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "zib/core/resident_image.h"
#include "zib/window/line_editor.h"

namespace zib::window {
namespace {

using Result = LineEditor::Result;

TEST(LineEditorKeys, SequencesGiveTheirBufferAndResult) {
  struct Case {
    const char* name;
    std::string before;  // the buffer as the caller hands it over
    std::vector<std::uint16_t> keys;
    Result result;
    std::size_t length;
    std::string after;
  };
  constexpr std::uint16_t k1 = 0x0231, k2 = 0x0332, k3 = 0x0433, kEnter = key::kEnter, kBack = 0x0E08;
  const std::vector<Case> cases{
      {"typed and accepted", "     ", {k1, k2, k3, kEnter}, Result::accepted, 3, "123  "},
      {"Enter on an empty field", "     ", {kEnter}, Result::accepted, 0, "     "},
      {"Esc keeps what was typed", "     ", {k1, k2, key::kEsc}, Result::cancelled, 2, "12   "},
      {"keys without a character are ignored",
       "     ",
       {key::kUp, k1, key::kF4, 0x2300, k2},
       Result::editing,
       2,
       "12   "},
      {"Backspace takes the last one back",
       "     ",
       {k1, k2, k3, kBack, kEnter},
       Result::accepted,
       2,
       "12   "},
      {"Backspace on an empty field", "     ", {kBack, kBack, k1}, Result::editing, 1, "1    "},
      {"a full field ignores more", "   ", {k1, k2, k3, k1, k2}, Result::editing, 3, "123"},
      {"Ctrl+[ is a character, not Esc",
       "     ",
       {0x1A1B, k1},
       Result::editing,
       2,
       "\x1B"
       "1   "},
      {"control characters are stored", "     ", {0x1E01, key::kTab}, Result::editing, 2, "\x01\x09   "},
      {"Ctrl+H is Backspace, Ctrl+M Enter", "     ", {k1, k2, 0x2308, 0x320D}, Result::accepted, 1, "1    "},
      {"the buffer is not cleared", "abcde", {k1, kEnter}, Result::accepted, 1, "1bcde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer = c.before;
    LineEditor ed{std::span(buffer)};
    Result r = Result::editing;
    for (auto k : c.keys) {
      r = ed.key(k);
      if (r != Result::editing) break;
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(ed.length(), c.length);
    EXPECT_EQ(buffer, c.after);
  }
}

// The shell on the dial field (row 21, column 9, 20 cells) in the Text colour.
class LineEditorScreen : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kPsp = 0x1000;
  static constexpr std::uint16_t kField = 0x0D32;
  static constexpr std::uint8_t kText = 0x1F, kMenu = 0x1E;

  LineEditorScreen() : st(core::load_resident_state(m.memory, kPsp)) {
    for (std::uint16_t i = 0; i < 80 * 2; i += 2) m.memory.write8(0xB800, 0x0D20 + i, '#');
    m.start([this] {
      m.cpu.sti();
      result = run_line_editor(m.cpu, st, LineEditor(std::span(st.dial_string)), kField, kText);
    });
  }
  void type(const std::string& s) {
    for (char c : s) t = m.keyboard.type_at(t, *pc::keystroke_for(c)) + pc::milliseconds(20);
  }
  void key(std::uint8_t scan) { t = m.keyboard.type_at(t, {scan, 0}) + pc::milliseconds(20); }
  void settle() { m.run_until(t + pc::milliseconds(50)); }
  // Character and attribute of cell `column` of row 21.
  std::pair<int, int> cell(int column) {
    auto at = static_cast<std::uint16_t>(160 * 21 + 2 * column);
    return {m.memory.read8(0xB800, at), m.memory.read8(0xB800, static_cast<std::uint16_t>(at + 1))};
  }
  std::string text(int from, int to) {
    std::string s;
    for (int c = from; c < to; ++c) s += static_cast<char>(cell(c).first);
    return s;
  }

  pc::Machine m;
  core::ResidentState& st;
  pc::Ticks t = pc::milliseconds(100);
  std::optional<std::optional<std::size_t>> result;
};

TEST_F(LineEditorScreen, BlankFieldWithTheCursorInTheMenuColour) {
  settle();
  EXPECT_EQ(text(8, 30), "#\x04" + std::string(19, ' ') + "#") << "exactly the field's 20 cells";
  EXPECT_EQ(cell(9), (std::pair<int, int>{kEditCursor, kMenu}));
  EXPECT_EQ(cell(10).second, kText);
  type("12");
  settle();
  EXPECT_EQ(text(9, 11), "12");
  EXPECT_EQ(cell(10).second, kText);
  EXPECT_EQ(cell(11), (std::pair<int, int>{kEditCursor, kMenu}));
}

// A full field: the 21st character is ignored and the cursor stands in column 29, the cell after
// the field; Backspace then blanks it and moves the cursor onto the removed character's cell; on
// Enter the cursor goes and the text stays.
TEST_F(LineEditorScreen, FullFieldBackspaceAndEnter) {
  type("123456789012345678901");
  settle();
  EXPECT_EQ(text(9, 29), "12345678901234567890");
  EXPECT_EQ(cell(29), (std::pair<int, int>{kEditCursor, kMenu}));
  key(pc::scan::kBackspace);
  settle();
  EXPECT_EQ(cell(29), (std::pair<int, int>{' ', kText}));
  EXPECT_EQ(cell(28), (std::pair<int, int>{kEditCursor, kMenu}));
  key(pc::scan::kEnter);
  settle();
  ASSERT_TRUE(m.foreground_done());
  EXPECT_EQ(*result, std::optional<std::size_t>{19});
  EXPECT_EQ(text(9, 30), "1234567890123456789  ");
  EXPECT_EQ(cell(28).second, kText);
  EXPECT_EQ(std::string(st.dial_string.begin(), st.dial_string.end()), "1234567890123456789 ");
}

TEST_F(LineEditorScreen, EscReturnsNothingAndLeavesTheText) {
  type("42");
  key(pc::scan::kEsc);
  settle();
  ASSERT_TRUE(m.foreground_done());
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(text(9, 12), "42 ");
  EXPECT_EQ(cell(11), (std::pair<int, int>{' ', kText}));
}

}  // namespace
}  // namespace zib::window
