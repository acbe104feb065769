// The keyboard controller, the BIOS's INT 09h translation and INT 16h, driven by scan codes as the
// keyboard sends them.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"

namespace zib::pc {
namespace {

std::vector<std::uint16_t> drain_buffer(Machine& m) {
  std::vector<std::uint16_t> keys;
  std::uint16_t head = m.memory.read16(bda::kSegment, bda::kKeyboardHead);
  std::uint16_t tail = m.memory.read16(bda::kSegment, bda::kKeyboardTail);
  while (head != tail) {
    keys.push_back(m.memory.read16(bda::kSegment, head));
    head = static_cast<std::uint16_t>(head + 2 == bda::kKeyboardBufferEnd ? bda::kKeyboardBuffer : head + 2);
  }
  return keys;
}

struct KeyCase {
  const char* name;
  std::vector<std::uint8_t> codes;
  std::vector<std::uint16_t> keys;
};

class KeyCodes : public ::testing::TestWithParam<std::tuple<MachineClass, KeyCase>> {};

TEST_P(KeyCodes, MakeBreakSequenceGivesTheBiosKeyCodes) {
  auto [mc, c] = GetParam();
  Machine m({.machine_class = mc});
  for (std::uint8_t code : c.codes) m.keyboard.send(code);
  m.run_for(milliseconds(50));
  EXPECT_EQ(m.keyboard.pending(), 0u);
  EXPECT_EQ(drain_buffer(m), c.keys);
}

const KeyCase kKeyCases[] = {
    {"Up", {0x48, 0xC8}, {0x4800}},
    {"Tab", {0x0F, 0x8F}, {0x0F09}},
    {"ShiftTab", {0x2A, 0x0F, 0x8F, 0xAA}, {0x0F00}},
    {"F4", {0x3E, 0xBE}, {0x3E00}},
    {"F10", {0x44, 0xC4}, {0x4400}},
    {"ShiftF7", {0x36, 0x41, 0xC1, 0xB6}, {0x5A00}},
    {"Esc", {0x01, 0x81}, {0x011B}},
    {"Letter", {0x25, 0xA5}, {0x256B}},
    {"ShiftLetter", {0x2A, 0x25, 0xA5, 0xAA}, {0x254B}},
    {"CapsLockLetterAndDigit", {0x3A, 0xBA, 0x25, 0xA5, 0x02, 0x82}, {0x254B, 0x0231}},
    {"CapsLockShiftLetter", {0x3A, 0xBA, 0x2A, 0x25, 0xA5, 0xAA}, {0x256B}},
    {"CtrlLetter", {0x1D, 0x25, 0xA5, 0x9D}, {0x250B}},
    {"AltOverCtrl", {0x1D, 0x38, 0x25, 0xA5, 0xB8, 0x9D}, {0x2500}},
    {"CtrlOverShift", {0x2A, 0x1D, 0x1C, 0x9C, 0x9D, 0xAA}, {0x1C0A}},
    {"ShiftDigit", {0x2A, 0x02, 0x82, 0xAA}, {0x0221}},
    {"AltDigit", {0x38, 0x02, 0x82, 0xB8}, {0x7800}},
    {"KeypadNumLockOff", {0x48, 0xC8, 0x4F, 0xCF, 0x52, 0xD2}, {0x4800, 0x4F00, 0x5200}},
    {"KeypadNumLockOn", {0x45, 0xC5, 0x48, 0xC8, 0x4F, 0xCF, 0x52, 0xD2}, {0x4838, 0x4F31, 0x5230}},
    {"KeypadNumLockOnWithShift", {0x45, 0xC5, 0x2A, 0x48, 0xC8, 0xAA}, {0x4800}},
    {"KeypadCentreWithoutNumLockIsNoKey", {0x4C, 0xCC, 0x4C, 0xCC}, {}},
    {"GreyCursorIgnoresNumLock", {0x45, 0xC5, 0xE0, 0x48, 0xE0, 0xC8}, {0x4800}},
    {"AltKeypadEntersCharacter", {0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xB8}, {0x0041}},
    {"RightCtrlAndLeftCtrlOverlap", {0x1D, 0xE0, 0x1D, 0x9D, 0x25, 0xA5, 0xE0, 0x9D}, {0x250B}},
    {"BreakCodesAloneGiveNothing", {0xA5, 0xC8, 0x9D}, {}},
    {"HeldLockKeyTogglesOnce", {0x45, 0x45, 0x45, 0xC5, 0x48, 0xC8}, {0x4838}},
};

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyCodes,
                         ::testing::Combine(::testing::Values(MachineClass::AT, MachineClass::XT),
                                            ::testing::ValuesIn(kKeyCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == MachineClass::AT ? "AT_" : "XT_") +
                                  std::get<1>(info.param).name;
                         });

// Every character code from 1 to 255 comes out of the BIOS as a key of scan code 0 when entered the
// Alt + keypad way, on both keyboards; the codes are those of one keystroke each, Alt first and last.
TEST(Keyboard, AltKeypadCodesEnterEveryCharacterCode) {
  EXPECT_EQ(alt_keypad_codes(129),
            (std::vector<std::uint8_t>{0x38, 0x4F, 0xCF, 0x50, 0xD0, 0x49, 0xC9, 0xB8}));
  EXPECT_EQ(alt_keypad_codes(7), (std::vector<std::uint8_t>{0x38, 0x47, 0xC7, 0xB8}));
  for (MachineClass mc : {MachineClass::AT, MachineClass::XT}) {
    Machine m({.machine_class = mc});
    for (int code = 1; code < 256; ++code) {
      m.keyboard.send_at(m.now(), alt_keypad_codes(static_cast<std::uint8_t>(code)));
      m.run_for(milliseconds(100));
      ASSERT_EQ(drain_buffer(m), std::vector<std::uint16_t>{static_cast<std::uint16_t>(code)}) << code;
      m.memory.write16(bda::kSegment, bda::kKeyboardHead, m.memory.read16(bda::kSegment, bda::kKeyboardTail));
    }
  }
}

TEST(Keyboard, ShiftFlagsFollowMakeAndBreak) {
  Machine m;
  auto flags = [&] { return m.memory.read8(bda::kSegment, bda::kKeyboardFlags); };
  m.keyboard.press(scan::kCtrl);
  m.keyboard.press(scan::kAlt);
  m.run_for(milliseconds(5));
  EXPECT_EQ(flags(), kbflag::kCtrl | kbflag::kAlt);
  m.keyboard.release(scan::kCtrl);
  m.keyboard.press(scan::kNumLock);
  m.keyboard.release(scan::kNumLock);
  m.run_for(milliseconds(5));
  EXPECT_EQ(flags(), kbflag::kAlt | kbflag::kNumLock);
  m.keyboard.release(scan::kAlt);
  m.keyboard.press(scan::kIns);  // Ins in its cursor role toggles the insert state and is a key
  m.keyboard.release(scan::kIns);
  m.run_for(milliseconds(5));
  EXPECT_EQ(flags(), kbflag::kNumLock);  // with Num Lock on, keypad 0 is the digit
  EXPECT_EQ(drain_buffer(m), std::vector<std::uint16_t>{0x5230});
}

TEST(Keyboard, FullBufferKeepsFifteenKeysAndDropsTheRest) {
  Machine m;
  for (int i = 0; i < 17; ++i) {
    m.keyboard.press(static_cast<std::uint8_t>(0x10 + i % 10));
    m.keyboard.release(static_cast<std::uint8_t>(0x10 + i % 10));
  }
  m.run_for(milliseconds(50));
  EXPECT_EQ(m.keyboard_bios.buffered(), 15u);
  auto keys = drain_buffer(m);
  ASSERT_EQ(keys.size(), 15u);
  EXPECT_EQ(keys.front(), 0x1071);  // q
  EXPECT_EQ(keys.back(), 0x1474);   // the 15th key, t
}

TEST(Keyboard, KeystrokeForCharacterUsesShiftForUpperCaseAndSymbols) {
  EXPECT_EQ(keystroke_for('k')->scan, 0x25);
  EXPECT_EQ(keystroke_for('k')->modifiers, 0);
  EXPECT_EQ(keystroke_for('K')->modifiers, mod::kShift);
  EXPECT_EQ(keystroke_for('!')->scan, 0x02);
  EXPECT_EQ(keystroke_for('!')->modifiers, mod::kShift);
  EXPECT_EQ(keystroke_for(' ')->scan, scan::kSpace);
  EXPECT_FALSE(keystroke_for('\n').has_value());
}

// INT 16h AH=00h waits for a key with the machine halted: time jumps to the keystroke, the ticks go
// on meanwhile, and the key comes back in AX; AH=01h then reports an empty buffer.
TEST(Keyboard, ReadWaitsForTheTypedKeyWhileTicksGoOn) {
  Machine m;
  std::uint16_t key = 0;
  Ticks read_at = 0;
  bool empty_after = false;
  m.start([&] {
    Registers r;
    r.ax = 0x0000;
    m.cpu.interrupt(0x16, r);
    key = r.ax;
    read_at = m.cpu.now();
    r.ax = 0x0100;
    m.cpu.interrupt(0x16, r);
    empty_after = r.zero();
  });
  Ticks typed = m.keyboard.type_at(seconds(1), {scan::kF4, 0});
  m.run_until(seconds(2));
  EXPECT_EQ(key, 0x3E00);
  EXPECT_GE(read_at, seconds(1));
  EXPECT_LT(read_at, typed);
  EXPECT_TRUE(empty_after);
  EXPECT_EQ(m.bios.tick_count(), 36u);
}

TEST(Keyboard, TestForKeyLeavesItInTheBufferAndPollingLetsTimeRun) {
  Machine m;
  int polls = 0;
  std::uint16_t seen = 0;
  m.start([&] {
    Registers r;
    do {
      r.ax = 0x0100;
      m.cpu.interrupt(0x16, r);
      ++polls;
    } while (r.zero());
    seen = r.ax;
  });
  m.keyboard.type_at(milliseconds(10), {scan::kEsc, 0});
  m.run_until(milliseconds(100));
  EXPECT_EQ(seen, 0x011B);
  EXPECT_GT(polls, 100);
  EXPECT_EQ(drain_buffer(m), std::vector<std::uint16_t>{0x011B});
}

// A resident program's INT 09h hook chains to the BIOS first and then looks at the flags and the
// buffer: at the interrupt of K's make code under Ctrl+Alt, it sees both modifiers down and 2500h
// waiting, and can take the key out before anyone else reads it.
class HookedKeyboard : public ::testing::TestWithParam<MachineClass> {};

TEST_P(HookedKeyboard, HookAfterTheBiosSeesFlagsAndKey) {
  Machine m({.machine_class = GetParam()});
  const FarPtr hook{0x2000, 0x0100};
  FarPtr previous = m.cpu.vector(0x09);
  int hotkeys = 0;
  m.cpu.define_code(hook, [&](Registers& regs) {
    Registers r = regs;
    m.cpu.chain(previous, r);
    std::uint8_t f = m.memory.read8(bda::kSegment, bda::kKeyboardFlags);
    r.ax = 0x0100;
    m.cpu.interrupt(0x16, r);
    if ((f & kbflag::kCtrl) && (f & kbflag::kAlt) && !r.zero() && Registers::hi(r.ax) == 0x25) {
      ++hotkeys;
      r.ax = 0x0000;
      m.cpu.interrupt(0x16, r);
    }
  });
  m.cpu.set_vector(0x09, hook);
  Ticks t = m.keyboard.type_at(milliseconds(100), {0x25, mod::kCtrl | mod::kAlt});
  m.keyboard.type_at(t, {0x25, 0});
  m.run_until(seconds(1));
  EXPECT_EQ(hotkeys, 1);
  EXPECT_EQ(drain_buffer(m), std::vector<std::uint16_t>{0x256B});
  EXPECT_EQ(m.memory.read8(bda::kSegment, bda::kKeyboardFlags), 0);
  EXPECT_EQ(m.pic.isr(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, HookedKeyboard, ::testing::Values(MachineClass::AT, MachineClass::XT),
                         [](const auto& info) { return info.param == MachineClass::AT ? "AT" : "XT"; });

// The controller holds one byte: a second code waits until the first has been taken, so a burst of
// codes still reaches the BIOS one interrupt each, none lost at the PIC.
TEST(Keyboard, CodesWaitForTheOutputBufferAndEachRaisesIrq1) {
  Machine m;
  m.keyboard.send(0x1E);
  m.keyboard.send(0x9E);
  EXPECT_EQ(m.keyboard.pending(), 2u);
  EXPECT_EQ(m.ports.peek(Keyboard::kStatusPort) & Keyboard::kStatusOutputFull, Keyboard::kStatusOutputFull);
  EXPECT_EQ(m.ports.peek(Keyboard::kDataPort), 0x1E);
  m.run_for(milliseconds(5));
  EXPECT_EQ(m.keyboard.pending(), 0u);
  EXPECT_EQ(m.pic.lost_requests(Keyboard::kIrq), 0u);
  EXPECT_EQ(drain_buffer(m), std::vector<std::uint16_t>{0x1E61});
}

}  // namespace
}  // namespace zib::pc
