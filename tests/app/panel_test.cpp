#include "app/terminal/panel.h"

#include <gtest/gtest.h>

#include "support/mcr_values.h"

namespace zib::app {
namespace {

using Kind = PanelCommand::Kind;
const KeyEvent kPrefix{PanelInput::kPrefixKey, mods::kCtrl};

std::vector<PanelCommand> type(PanelInput& in, const std::string& text) {
  std::vector<PanelCommand> all;
  for (const auto& e : decode_keys(text, true).events) {
    for (auto& c : in.handle(e)) all.push_back(c);
  }
  return all;
}

// Each key of the prefix table reaches its own row: a key that two rows claim, or one the handler
// does not route, shows here.
TEST(PanelInput, EveryKeyOfThePrefixTableDoesWhatItsRowSays) {
  std::string seen;
  for (const PrefixKey& row : prefix_keys()) {
    for (char c : row.keys) {
      SCOPED_TRACE(std::string(1, c));
      EXPECT_EQ(seen.find(c), std::string::npos) << "claimed twice";
      seen += c;
      PanelInput in;
      in.handle(kPrefix);
      auto out = in.handle(key_for_char(c));
      if (row.kind == Kind::kPlaceCall) {
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(in.mode(), PanelInput::Mode::kNumber);
        continue;
      }
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].kind, row.kind);
      if (row.kind == Kind::kKey) {
        EXPECT_NE(out[0].key.key.scan, 0);
      }
      EXPECT_EQ(in.mode(), PanelInput::Mode::kKeys);
    }
  }
  // Every key's label fits on the prefix row, the last one too.
  PanelInput in;
  in.handle(kPrefix);
  const std::string row = in.prompt_row();
  for (const PrefixKey& p : prefix_keys()) EXPECT_NE(row.find(p.label), std::string::npos) << row;
}

TEST(PanelInput, KeysPassToThePcUnlessPrefixed) {
  PanelInput in;
  auto out = type(in, "a\x1b[15~");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, Kind::kKey);
  EXPECT_EQ(out[1].key, KeyEvent{keys::kF5});

  struct Case {
    std::string after_prefix;
    Kind kind;
    KeyEvent key;
  };
  const Case cases[] = {
      {"l", Kind::kToggleHandset, {}},
      {"H", Kind::kCallerHangUp, {}},
      {"d", Kind::kNextDialOutcome, {}},
      {"q", Kind::kQuit, {}},
      {"p", Kind::kScreenPicture, {}},
      {"m", Kind::kToggleModemLines, {}},
      {"0", Kind::kKey, {keys::kF10}},
      {"=", Kind::kKey, {keys::kF12}},
      {"k", Kind::kKey, {{0x25}, mods::kCtrl | mods::kAlt}},
      {"\x1d", Kind::kKey, kPrefix},
  };
  for (const auto& c : cases) {
    auto r = type(in, "\x1d" + c.after_prefix);
    ASSERT_EQ(r.size(), 1u) << c.after_prefix;
    EXPECT_EQ(r[0].kind, c.kind) << c.after_prefix;
    if (c.kind == Kind::kKey) {
      EXPECT_EQ(r[0].key, c.key) << c.after_prefix;
    }
    EXPECT_EQ(in.mode(), PanelInput::Mode::kKeys);
  }
  // An unknown panel key goes nowhere, the panel says so and how to see its keys, and the next key
  // is the PC's again.
  for (const auto& [after, named] : {std::pair<std::string, std::string>{"E", "\"E\""},
                                     {"\x1b[15~", "That key"},
                                     {"\xc3\xbc", "\"\u00FC\""}}) {
    auto r = type(in, "\x1d" + after);
    ASSERT_EQ(r.size(), 1u) << after;
    EXPECT_EQ(r[0].kind, Kind::kNotice);
    EXPECT_EQ(r[0].notice, named + " is not a panel key, nothing was sent; Ctrl+] shows the panel's keys");
    EXPECT_LE(r[0].notice.size() + 1, 80u);
    EXPECT_EQ(in.mode(), PanelInput::Mode::kKeys);
  }
  EXPECT_EQ(type(in, "z").size(), 1u);
}

// A character outside ASCII reaches the PC as its code page 437 code; one the code page lacks is
// told on the panel instead of vanishing.
TEST(PanelInput, CharactersOutsideAsciiAreTypedOrTold) {
  PanelInput in;
  auto r = type(in, "\xc3\xbc\xe2\x82\xac");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].kind, Kind::kKey);
  EXPECT_EQ(r[0].key.alt_code, 0x81);
  EXPECT_EQ(r[1].kind, Kind::kNotice);
  EXPECT_EQ(r[1].notice, "\"\u20AC\" is not in code page 437, the PC's characters: nothing typed");
  LineView v;
  v.notice = r[1].notice;
  EXPECT_TRUE(panel_rows(v, in)[2].starts_with(" \"\u20AC\" is not in code page 437"));
}

// The fourth dial choice asks for its prefix: one or two digits, Enter; none goes on to the first.
TEST(PanelInput, TheSecondDialToneTakesItsPrefix) {
  PanelInput in;
  in.ask_dial_prefix();
  EXPECT_EQ(in.mode(), PanelInput::Mode::kDialPrefix);
  EXPECT_TRUE(type(in, "9x03").empty()) << "a letter and a third digit are refused";
  EXPECT_NE(in.prompt_row().find("prefix: 90_   (1 or 2 digits, Enter; none skips)"), std::string::npos)
      << in.prompt_row();
  auto r = type(in,
                "\x7f"
                "5\r");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kSetDialPrefix);
  EXPECT_EQ(r[0].number, "95");
  EXPECT_EQ(in.mode(), PanelInput::Mode::kKeys);
  for (const char* typed : {"\r", "1\x1b"}) {
    in.ask_dial_prefix();
    r = type(in, typed);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].number, "") << typed;
  }

  LineView v;
  v.dial_outcome = DialOutcome::kSecondDialTone;
  v.dial_prefix = "95";
  v.zib_installed = false;
  const std::string row = panel_rows(v, in)[1];
  EXPECT_TRUE(row.ends_with("Dial result: 2nd dial tone after 95 ")) << row;
  EXPECT_NE(row.find("COM1: ZIB not installed"), std::string::npos) << row;
}

TEST(PanelInput, PlacingACallTakesNumberAndCategory) {
  PanelInput in;
  EXPECT_TRUE(type(in,
                   "\x1d"
                   "c23345678x")
                  .empty());  // an eighth digit and a letter are refused
  EXPECT_NE(in.prompt_row().find("2334567_"), std::string::npos);
  EXPECT_TRUE(type(in,
                   "\x7f"
                   "7\r")
                  .empty());
  EXPECT_EQ(in.mode(), PanelInput::Mode::kCategory);
  auto r = type(in, "45\r");  // one digit only: the 5 is refused
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Kind::kPlaceCall);
  EXPECT_EQ(r[0].number, "2334567");
  EXPECT_EQ(r[0].category, 4);

  r = type(in,
           "\x1d"
           "c1234567\r\r");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].category, 1);  // the default category

  // The network sends seven digits: Enter before the seventh is refused with a word on the row,
  // which goes with the next key; Esc leaves without a call.
  for (const char* typed : {"\r", "123456\r"}) {
    EXPECT_TRUE(type(in, std::string("\x1d") + "c" + typed).empty()) << typed;
    EXPECT_EQ(in.mode(), PanelInput::Mode::kNumber);
    EXPECT_NE(in.prompt_row().find("A number has 7 digits"), std::string::npos) << in.prompt_row();
    EXPECT_TRUE(type(in, "\x1b").empty());
  }
  EXPECT_TRUE(type(in,
                   "\x1d"
                   "c12\r"
                   "3")
                  .empty());
  EXPECT_EQ(in.prompt_row().find("A number has"), std::string::npos);
  EXPECT_NE(in.prompt_row().find("123_"), std::string::npos);
  EXPECT_TRUE(type(in, "\x1b").empty());
  EXPECT_EQ(in.mode(), PanelInput::Mode::kKeys);
}

// The words a telephone user reads for each state of the line.
TEST(Panel, LineStatesInWords) {
  struct Case {
    LineState state;
    int rings;
    std::string dialled, detail, caller, words;
  };
  const Case cases[] = {
      {LineState::kIdle, 0, "", "", "", "idle"},
      {LineState::kRinging, 3, "", "", "2334567", "ringing 3, caller 2334567"},
      {LineState::kHeldByZib, 0, "", "", "2334567", "ZIB holds the line, caller 2334567"},
      {LineState::kHandset, 0, "", "", "", "your handset is off the hook"},
      {LineState::kDialling, 0, "", "dial tone", "", "dialling ... (0 digits counted), dial tone"},
      {LineState::kDialling, 0, "0", "", "", "dialling 0... (1 digit counted)"},
      {LineState::kDialling, 0, "0123", "", "", "dialling 0123... (4 digits counted)"},
      {LineState::kHeldByZib, 0, "", "number 0123456 dialled, busy tone", "",
       "ZIB holds the line, number 0123456 dialled, busy tone"},
  };
  for (const Case& c : cases) {
    LineView v;
    v.state = c.state;
    v.rings = c.rings;
    v.dialled = c.dialled;
    v.detail = c.detail;
    v.caller = c.caller;
    EXPECT_EQ(line_words(v), c.words);
    EXPECT_TRUE(panel_rows(v, PanelInput{})[0].starts_with(" Line: " + c.words + " "));
  }
}

// The panel's word on a logged call, from the entry as ZIB wrote it.
TEST(Panel, LoggedCallIsToldFromTheLogEntry) {
  auto entry = [](std::string number, std::string name) {
    std::string e = " 18-Aug-94 00:01:02 " + number + " " + name;
    e.resize(kLogEntrySize, ' ');
    std::array<std::uint8_t, kLogEntrySize> b{};
    std::copy(e.begin(), e.end(), b.begin());
    return b;
  };
  EXPECT_EQ(logged_notice(entry("2334567", "Alice Example")), "ZIB logged 2334567 Alice Example");
  EXPECT_EQ(logged_notice(entry("?334567", "")), "ZIB logged ?334567");
  EXPECT_EQ(logged_notice(entry("Unknown", "")), "ZIB logged Unknown");
  EXPECT_EQ(logged_notice(entry("1234567", "M\x81ller")), "ZIB logged 1234567 M\u00FCller");
  LineView v;
  v.notice = logged_notice(entry("1234567", "M\x81ller" + std::string(32, 'x')));
  EXPECT_TRUE(panel_rows(v, PanelInput{})[2].starts_with(" ZIB logged 1234567 M\u00FCller"));
}

TEST(Panel, RowsShowTheLineAndFitTheTerminal) {
  LineView v;
  v.state = LineState::kDialling;
  v.dialled = "0891";
  v.handset_off_hook = true;
  v.port = 2;
  v.mcr = test_support::mcr_value::kHeld;
  v.msr = pc::msr::kDcd | pc::msr::kDsr | pc::msr::kCts;
  v.dial_outcome = DialOutcome::kBusy;
  PanelInput in;
  auto rows = panel_rows(v, in);
  ASSERT_EQ(rows.size(), std::size_t{kPanelRows});
  for (const auto& r : rows) EXPECT_EQ(r.size(), 80u);
  EXPECT_TRUE(rows[0].starts_with(" Line: dialling 0891... (4 digits counted)")) << rows[0];
  // The handset and the speaker keep their columns whether the speaker sounds or not.
  EXPECT_EQ(rows[0].substr(63), "Speaker: off     ");
  EXPECT_TRUE(rows[1].starts_with(" Handset: off hook COM2: ZIB installed")) << rows[1];
  v.speaker_on = true;
  v.speaker_hz = 1046.4;
  v.handset_off_hook = false;
  rows = panel_rows(v, in);
  EXPECT_EQ(rows[0].substr(63), "Speaker: 1046 Hz ");
  EXPECT_TRUE(rows[1].starts_with(" Handset: on hook  COM2: ZIB installed")) << rows[1];
  EXPECT_TRUE(rows[1].ends_with("Dial result: busy ")) << rows[1];
  EXPECT_NE(rows[2].find("C call in"), std::string::npos);

  // The modem lines on request, in place of the words.
  v.modem_lines = true;
  rows = panel_rows(v, in);
  EXPECT_NE(rows[1].find("COM2: MCR 09 DTR OUT2  MSR B0 CTS DSR DCD"), std::string::npos) << rows[1];
  v.modem_lines = false;
  v.zib_installed = false;
  rows = panel_rows(v, in);
  EXPECT_NE(rows[1].find("COM2: ZIB not installed"), std::string::npos) << rows[1];
  EXPECT_TRUE(rows[2].starts_with(" ZIB is not installed on this PC: type ZIB 2 at the DOS prompt."))
      << rows[2];
  // The adapter by its name beside the speaker, while the line's words leave room; one that hears
  // nothing of the line's tones says so where the keys were.
  EXPECT_EQ(rows[0].substr(46, 17), "  adapter rs232  ") << rows[0];
  v.zib_installed = true;
  v.adapter = "ideal";
  v.adapter_hears_nothing = true;
  rows = panel_rows(v, in);
  EXPECT_EQ(rows[0].substr(48, 15), "adapter ideal  ") << rows[0];
  EXPECT_TRUE(
      rows[2].starts_with(" The adapter hears nothing: the line's tones are below its receiver's threshold."))
      << rows[2];
  v.adapter_hears_nothing = false;

  // A long state gives way to the handset and speaker, which stay whole in their columns.
  v.state = LineState::kRinging;
  v.rings = 12;
  v.caller = "2334567";
  v.detail = std::string(70, 'x');
  rows = panel_rows(v, in);
  EXPECT_EQ(rows[0].size(), 80u);
  EXPECT_EQ(rows[0].substr(63), "Speaker: 1046 Hz ");
  EXPECT_TRUE(rows[0].starts_with(" Line: ringing 12, xxx")) << rows[0];

  // Only the rows that changed are drawn again.
  auto again = rows;
  again[1][10] = '!';
  std::string out = render_panel(&rows, again, 25);
  EXPECT_EQ(out.find("\x1b[26;1H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[27;1H"), std::string::npos);
  EXPECT_EQ(render_panel(&rows, rows, 25), "");
}

}  // namespace
}  // namespace zib::app
