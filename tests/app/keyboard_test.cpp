#include "app/terminal/keyboard.h"

#include <gtest/gtest.h>

#include <string>

namespace zib::app {

void PrintTo(const KeyEvent& e, std::ostream* os) {
  *os << (e.key.extended ? "E0 " : "") << std::hex << int(e.key.scan) << " mods " << int(e.modifiers);
  if (e.text) *os << " '" << e.text << "'";
  if (e.alt_code) *os << " Alt+" << std::dec << int(e.alt_code);
  if (e.foreign) *os << " U+" << std::hex << static_cast<unsigned>(e.foreign);
}

namespace {

using namespace keys;

constexpr std::uint8_t S = mods::kShift, C = mods::kCtrl, A = mods::kAlt;

struct DecodeCase {
  const char* terminal;
  std::string bytes;
  std::vector<KeyEvent> events;
};

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, BytesBecomeTheKeysPressed) {
  const auto& c = GetParam();
  DecodedKeys d = decode_keys(c.bytes, true);
  EXPECT_EQ(d.consumed, c.bytes.size());
  EXPECT_EQ(d.events, c.events) << c.terminal;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Terminals, DecodeTable,
    testing::Values(
        // Plain typing: letters, shifted characters, the control keys.
        DecodeCase{"any", "aZ1!", {{{0x1E}, 0, 'a'}, {{0x2C}, S, 'Z'}, {{0x02}, 0, '1'}, {{0x02}, S, '!'}}},
        DecodeCase{"any", "\r\t\x7f\x1b", {{kEnter}, {kTab}, {kBackspace}, {kEsc}}},
        DecodeCase{"any", "\x01\x0b\x1a", {{{0x1E}, C}, {{0x25}, C}, {{0x2C}, C}}},
        DecodeCase{"any", std::string("\0\x1d", 2), {{{0x03}, C}, {{0x1B}, C}}},
        // xterm: SS3 F1-F4, CSI function keys and cursor keys, with the modifier parameter.
        DecodeCase{"xterm", "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~", {{kF1}, {kF4}, {kF5}, {kF10}, {kF12}}},
        DecodeCase{"xterm", "\x1b[1;2P\x1b[18;2~\x1b[21;5~\x1b[19;3~",
                   {{kF1, S}, {kF7, S}, {kF10, C}, {kF8, A}}},
        DecodeCase{"xterm", "\x1b[A\x1b[1;5B\x1b[1;7C\x1b[1;2D", {{kUp}, {kDown, C}, {kRight, C | A}, {kLeft, S}}},
        DecodeCase{"xterm", "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[6;5~",
                   {{kHome}, {kEnd}, {kInsert}, {kDelete}, {kPageUp}, {kPageDown, C}}},
        DecodeCase{"xterm", "\x1bOA\x1bOH\x1b[Z", {{kUp}, {kHome}, {kTab, S}}},
        // The keypad in application mode.
        DecodeCase{"xterm", "\x1bOp\x1bOx\x1bOy\x1bOn\x1bOM\x1bOk\x1bOm\x1bOj\x1bOo",
                   {{kKeypad0}, {kKeypad8}, {kKeypad9}, {kKeypadDot}, {kKeypadEnter}, {kKeypadPlus},
                    {kKeypadMinus}, {kKeypadStar}, {kKeypadSlash}}},
        DecodeCase{"xterm", "\x1b[E", {{kKeypad5}}},
        // Alt as ESC before the key; Ctrl+Alt+letter as ESC before the control code.
        DecodeCase{"xterm", "\x1bx\x1bX\x1b\x0b\x1b\x1b[A", {{{0x2D}, A}, {{0x2D}, S | A}, {{0x25}, C | A}, {kUp, A}}},
        // The Linux console: its own F1-F5, Home/End as 1~/4~, Shift+F3..F10 as F13..F20.
        DecodeCase{"linux", "\x1b[[A\x1b[[E\x1b[17~", {{kF1}, {kF5}, {kF6}}},
        DecodeCase{"linux", "\x1b[1~\x1b[4~\x1b[G", {{kHome}, {kEnd}, {kKeypad5}}},
        DecodeCase{"linux", "\x1b[25~\x1b[31~\x1b[34~", {{kF3, S}, {kF7, S}, {kF10, S}}},
        // 8-bit meta: the high bit is Alt, where the bytes are no UTF-8 character.
        DecodeCase{"meta", "\xe1\x8b\xdf", {{{0x1E}, A}, {{0x25}, C | A}, {{0x0C}, S | A}}},
        // UTF-8: a character of code page 437 is its code for Alt + keypad, one it lacks is foreign.
        DecodeCase{"utf-8", "Z\xc3\xbcr", {{{0x2C}, S, 'Z'}, {{}, 0, 0, 0x81}, {{0x13}, 0, 'r'}}},
        DecodeCase{"utf-8", "\xc3\x9f\xe2\x94\x80\xe2\x98\xba", {{{}, 0, 0, 0xE1}, {{}, 0, 0, 0xC4}, {{}, 0, 0, 0x01}}},
        DecodeCase{"utf-8", "\xe2\x82\xac\xf0\x9f\x98\x80", {{{}, 0, 0, 0, U'\u20AC'}, {{}, 0, 0, 0, U'\U0001F600'}}},
        // An overlong form is no character: each byte is meta on its own.
        DecodeCase{"utf-8", "\xc1\xa1", {{{0x1E}, S | A}, {{0x02}, S | A}}},
        // Reports that are no keys are swallowed whole, without stray characters.
        DecodeCase{"xterm", "\x1b[?1;2c\x1b[99~q", {{{0x10}, 0, 'q'}}},
        // A parameter too long for any key (2^32 + 3 would wrap to Delete) is no key either.
        DecodeCase{"garbage", "\x1b[4294967299~\x1b[1;4294967298Aq", {{{0x10}, 0, 'q'}}}));
// clang-format on

TEST(Decoder, LoneEscWaitsForMoreBytesUnlessTheyWillNotCome) {
  for (std::string partial : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[["}) {
    DecodedKeys waiting = decode_keys("a" + partial, false);
    EXPECT_EQ(waiting.consumed, 1u) << partial.substr(1);
    EXPECT_EQ(waiting.events.size(), 1u);
  }
  // After the wait: Esc on its own, and what followed it as typed.
  DecodedKeys d = decode_keys("\x1b[", true);
  EXPECT_EQ(d.events, (std::vector<KeyEvent>{{kEsc}, {{0x1A}, 0, '['}}));
  // A sequence split across reads decodes whole once it is complete.
  EXPECT_EQ(decode_keys("\x1b[1;5", false).consumed, 0u);
  EXPECT_EQ(decode_keys("\x1b[1;5A", false).events, (std::vector<KeyEvent>{{kUp, C}}));
  // So does a UTF-8 character; one whose end never comes was 8-bit meta after all.
  EXPECT_EQ(decode_keys("a\xe2\x94", false).consumed, 1u);
  EXPECT_EQ(decode_keys("\xe2\x94\x80", false).events, (std::vector<KeyEvent>{{{}, 0, 0, 0xC4}}));
  EXPECT_EQ(decode_keys("\xc3", true).events, (std::vector<KeyEvent>{{{0x2E}, S | A}}));
}

// A stuck Esc key or a paste of Escs: each is a key of its own, decoded without nesting (a million
// of them once overflowed the stack), and only the last waits for what may follow it, so what the
// decoder holds pending stays small however long the run.
TEST(Decoder, RunsOfEscAndEndlessSequencesAreDecodedAsTheyCome) {
  const std::string escapes(1'000'000, '\x1b');
  DecodedKeys all = decode_keys(escapes, true);
  ASSERT_EQ(all.events.size(), escapes.size());
  EXPECT_EQ(all.events.back(), KeyEvent{kEsc});
  EXPECT_GE(decode_keys(escapes, false).consumed, escapes.size() - 2) << "ESC ESC may begin Alt+Up";
  EXPECT_EQ(decode_keys("\x1b\x1bq", true).events, (std::vector<KeyEvent>{{kEsc}, {{0x10}, A}}));

  // A control sequence that never ends is noise, given up long before it could grow.
  const std::string endless = "\x1b[" + std::string(100'000, '1');
  DecodedKeys d = decode_keys(endless + "q\r", false);
  EXPECT_EQ(d.consumed, endless.size() + 2) << "its final byte goes with it";
  EXPECT_EQ(d.events, (std::vector<KeyEvent>{{kEnter}}));
  EXPECT_LE(decode_keys(endless, false).events.size(), endless.size());
}

TEST(ScanCodes, ModifiersArePressedAroundTheKey) {
  using Bytes = std::vector<std::uint8_t>;
  // Ctrl+Alt+K, the hotkey.
  EXPECT_EQ(scan_codes({{0x25}, C | A}, true), (Bytes{0x1D, 0x38, 0x25, 0xA5, 0xB8, 0x9D}));
  EXPECT_EQ(scan_codes(key_for_char('A'), true), (Bytes{0x2A, 0x1E, 0x9E, 0xAA}));
  EXPECT_EQ(scan_codes({kTab, S}, true), (Bytes{0x2A, 0x0F, 0x8F, 0xAA}));
  EXPECT_EQ(scan_codes({kF10}, true), (Bytes{0x44, 0xC4}));
  // Grey keys carry E0h on the enhanced keyboard; an XT gets their keypad twins and no F11/F12.
  EXPECT_EQ(scan_codes({kUp}, true), (Bytes{0xE0, 0x48, 0xE0, 0xC8}));
  EXPECT_EQ(scan_codes({kUp}, false), (Bytes{0x48, 0xC8}));
  EXPECT_EQ(scan_codes({kF11}, false), Bytes{});
  // A character without a key: Alt and its code on the keypad, on either keyboard; a foreign one
  // types nothing.
  EXPECT_EQ(scan_codes({{}, 0, 0, 0x81}, false), (Bytes{0x38, 0x4F, 0xCF, 0x50, 0xD0, 0x49, 0xC9, 0xB8}));
  EXPECT_EQ(scan_codes({{}, 0, 0, 0, U'\u20AC'}, true), Bytes{});
}

}  // namespace
}  // namespace zib::app

#include "pc/machine.h"

namespace zib::app {
namespace {

// The key codes the BIOS makes of what a terminal sent, read back with INT 16h on a real machine
// model: the decoder and the scan codes must give the BIOS what a PC keyboard gives it.
std::vector<std::uint16_t> bios_codes(const std::string& bytes, pc::MachineClass mc) {
  pc::MachineConfig cfg;
  cfg.machine_class = mc;
  pc::Machine m(cfg);
  std::vector<std::uint16_t> got;
  m.start([&] {
    for (;;) {
      pc::Registers r;
      r.ax = 0x0000;
      m.cpu.interrupt(0x16, r);
      got.push_back(r.ax);
    }
  });
  for (const KeyEvent& e : decode_keys(bytes, true).events) {
    for (std::uint8_t code : scan_codes(e, mc == pc::MachineClass::AT)) m.keyboard.send(code);
  }
  m.run_for(pc::seconds(0.5));
  return got;
}

TEST(KeysThroughTheBios, TerminalBytesBecomeTheBiosKeyCodes) {
  struct Case {
    const char* bytes;
    std::vector<std::uint16_t> codes;
  };
  const Case cases[] = {
      {"aA\r\t\x1b", {0x1E61, 0x1E41, 0x1C0D, 0x0F09, 0x011B}},
      {"\x1b[Z\x1bOP\x1b[21~\x1b[18;2~", {0x0F00, 0x3B00, 0x4400, 0x5A00}},  // Shift+Tab F1 F10 Shift+F7
      {"\x1b\x0b\xeb", {0x2500, 0x2500}},                                    // Ctrl+Alt+K, twice
      {"\x1b[A\x1b[6~\x1b[1;5D\x7f", {0x4800, 0x5100, 0x7300, 0x0E08}},      // Up PgDn Ctrl+Left BS
      {"\xc3\xbc\xe2\x82\xac\xc3\xa9", {0x0081, 0x0082}},                    // ü, € (none), é
  };
  for (auto mc : {pc::MachineClass::AT, pc::MachineClass::XT}) {
    for (const auto& c : cases) {
      EXPECT_EQ(bios_codes(c.bytes, mc), c.codes)
          << testing::PrintToString(std::string(c.bytes)) << (mc == pc::MachineClass::AT ? " AT" : " XT");
    }
  }
}

}  // namespace
}  // namespace zib::app
