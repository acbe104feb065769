// The dial pane's F4 with the dial key filter, run on the simulated PC: keys typed on its keyboard
// go through the BIOS and ZIB's keyboard_hook into LineEditor, and what was accepted is handed to
// the dialer (whose ticks do not run here, so the hand-over stays as it was made).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "support/pane_fixture.h"
#include "zib/window/activation.h"
#include "zib/window/dial_pane.h"

namespace zib::window::dial_pane {
namespace {

using pc::KeyStroke;
namespace scan = pc::scan;

std::vector<KeyStroke> text(const std::string& s) {
  std::vector<KeyStroke> keys;
  for (char c : s) keys.push_back(*pc::keystroke_for(c));
  return keys;
}
std::vector<KeyStroke> operator+(std::vector<KeyStroke> a, const std::vector<KeyStroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::vector<KeyStroke> kEnter{{scan::kEnter, 0}};
const std::vector<KeyStroke> kEsc{{scan::kEsc, 0}};
const std::vector<KeyStroke> kBackspace{{scan::kBackspace, 0}};
const std::vector<KeyStroke> kNumLock{{scan::kNumLock, 0}};
std::vector<KeyStroke> keys(std::initializer_list<std::uint8_t> scans, std::uint8_t mods = 0) {
  std::vector<KeyStroke> k;
  for (auto s : scans) k.push_back({s, mods});
  return k;
}

struct Typed {
  std::string field;   // row 21, columns 9 to 28, as shown after F4
  std::string buffer;  // dial_string
  std::string dial;    // the number handed to the dialer, "" when none was
};

// Runs F4 of the dial pane in a DOS process with ZIB's keyboard hook on INT 09h, the keys typed
// 40 ms apart.
Typed type_into_dial_field(const std::vector<KeyStroke>& strokes) {
  testing::RecordsPc pc;
  auto& m = pc.machine();
  pc::Ticks t = pc::milliseconds(200);
  for (const auto& k : strokes) t = m.keyboard.type_at(t, k) + pc::milliseconds(40);
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    st.prev_keyboard = cpu.vector(0x09);
    cpu.set_vector(0x09, cpu.define_code({0x9000, 0x0010},
                                         [&cpu, &st](pc::Registers& r) { keyboard_hook(cpu, st, r); }));
    cpu.sti();
    type_and_dial(cpu, st, kPane.keys[0]);
    EXPECT_EQ(st.digit_filter_active, 0);
    cpu.set_vector(0x09, st.prev_keyboard);
  });
  const auto& st = pc.state();
  Typed out{testing::screen_text(m, 21, 9, 20), std::string(st.dial_string.begin(), st.dial_string.end()),
            ""};
  if (st.dial_state != core::DialState::idle)
    out.dial = std::string(st.dial_number.begin(), st.dial_number.end());
  return out;
}

std::string padded(const std::string& s) {
  return s + std::string(20 - s.size(), ' ');
}

TEST(DialPane, KeySequencesGiveTheirFieldBufferAndDial) {
  struct Case {
    const char* name;
    std::vector<KeyStroke> keys;
    std::string typed;  // the field and the buffer
    bool dialled;
  };
  const std::string twenty = "12345678901234567890";
  const std::vector<Case> cases{
      {"digits", text("0123456") + kEnter, "0123456", true},
      {"letters other than W are swallowed", text("1a2b3") + kEnter, "123", true},
      {"space, punctuation and function keys are swallowed",
       text("1 2,3.") + keys({scan::kF1 + 4}) + text("-") + kEnter, "123", true},
      {"Shift with a digit passes as typed", text("1@2!") + kEnter, "1@2!", true},
      {"the keypad with NumLock off types nothing", keys({scan::kEnd, scan::kDown}) + kEnter, "", false},
      {"the keypad with NumLock on types digits",
       kNumLock + keys({scan::kEnd, scan::kPadMinus, scan::kDown, scan::kPadPlus, scan::kIns, scan::kDel}) +
           kNumLock + kEnter,
       "120", true},
      {"a 21st character is ignored", text(twenty + "1") + kEnter, twenty, true},
      {"Backspace after three digits", text("123") + kBackspace + kEnter, "12", true},
      {"W in the middle stays", text("9W5") + kEnter, "9W5", true},
      {"a W first starts the field over", text("W1") + kEnter + text("5") + kEnter, "5", true},
      {"a w first too", text("w") + kEnter + kEnter, "", false},
      {"Enter on an empty field", kEnter, "", false},
      {"Esc keeps what was typed and dials nothing", text("12") + kEsc, "12", false},
      {"Ctrl+[ is not a dial key", text("1") + keys({0x1A}, pc::mod::kCtrl) + text("2") + kEnter, "12", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Typed got = type_into_dial_field(c.keys);
    EXPECT_EQ(got.field, padded(c.typed));
    EXPECT_EQ(got.buffer, padded(c.typed));
    EXPECT_EQ(got.dial, c.dialled ? padded(c.typed) : "");
  }
}

}  // namespace
}  // namespace zib::window::dial_pane
