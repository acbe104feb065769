// ZIB's own key codes (the window's key tables, the hotkey, the dial key filter) are what the PC's
// keyboard and BIOS give: each key is typed on the simulated keyboard and read back through INT 16h,
// so a wrong code in ZIB's tables, or in the keyboard's, shows here.
#include <gtest/gtest.h>

#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "zib/core/dial_key_scancodes.h"
#include "zib/core/platform.h"
#include "zib/window/activation.h"
#include "zib/window/layout.h"

namespace zib::window {
namespace {

// The key codes INT 16h gives for the keystrokes typed one after another.
std::vector<std::uint16_t> bios_codes(const std::vector<pc::KeyStroke>& strokes) {
  pc::Machine m;
  pc::Ticks t = pc::milliseconds(1);
  for (const auto& k : strokes) t = m.keyboard.type_at(t, k);
  std::vector<std::uint16_t> codes;
  m.start([&] {
    for (std::size_t i = 0; i < strokes.size(); ++i) {
      pc::Registers r;
      r.set_ah(core::keyboard_fn::kReadKey);
      m.cpu.interrupt(core::vector::kKeyboardBios, r);
      codes.push_back(r.ax);
    }
  });
  m.run_until(t + pc::seconds(1));
  m.stop();
  return codes;
}

pc::KeyStroke plain(std::uint8_t scan) {
  return {scan, 0};
}
pc::KeyStroke typed(char c) {
  return *pc::keystroke_for(c);
}

TEST(WindowKeys, TheWindowsKeyCodesAreTheBiossOwn) {
  namespace scan = pc::scan;
  constexpr std::uint16_t kCharacter = 0x00FF, kScan = 0xFF00;
  struct Case {
    const char* name;
    std::uint16_t zib;
    pc::KeyStroke stroke;
    std::uint16_t part = 0xFFFF;  // of the BIOS's code: all of it, the character or the scan code
  };
  const Case cases[] = {
      {"key::kUp", key::kUp, plain(scan::kUp)},
      {"key::kDown", key::kDown, plain(scan::kDown)},
      {"key::kRight", key::kRight, plain(scan::kRight)},
      {"key::kLeft", key::kLeft, plain(scan::kLeft)},
      {"key::kEnd", key::kEnd, plain(scan::kEnd)},
      {"key::kHome", key::kHome, plain(scan::kHome)},
      {"key::kPgDn", key::kPgDn, plain(scan::kPgDn)},
      {"key::kPgUp", key::kPgUp, plain(scan::kPgUp)},
      {"key::kTab", key::kTab, plain(scan::kTab)},
      {"key::kEnter", key::kEnter, plain(scan::kEnter)},
      {"key::kIns", key::kIns, plain(scan::kIns)},
      {"key::kF3", key::kF3, plain(scan::kF3)},
      {"key::kF4", key::kF4, plain(scan::kF4)},
      {"key::kF7", key::kF7, plain(scan::kF7)},
      {"key::kShiftF7", key::kShiftF7, {scan::kF7, pc::mod::kShift}},
      {"key::kF10", key::kF10, plain(scan::kF10)},
      {"key::kEsc", key::kEsc, plain(scan::kEsc)},
      {"key::kEscCharacter", key::kEscCharacter, plain(scan::kEsc), kCharacter},
      {"key::kEnterChar", key::kEnterChar, plain(scan::kEnter), kCharacter},
      {"key::kBackspaceChar", key::kBackspaceChar, plain(scan::kBackspace), kCharacter},
      {"kHotkeyScan",
       static_cast<std::uint16_t>(kHotkeyScan << 8),
       {typed('k').scan, pc::mod::kCtrl | pc::mod::kAlt},
       kScan},
  };
  std::vector<pc::KeyStroke> strokes;
  for (const Case& c : cases) strokes.push_back(c.stroke);
  auto codes = bios_codes(strokes);
  ASSERT_EQ(codes.size(), std::size(cases));
  for (std::size_t i = 0; i < codes.size(); ++i)
    EXPECT_EQ(cases[i].zib, codes[i] & cases[i].part) << cases[i].name;
}

// The dial key filter's scan codes, key by key as its comment names them.
TEST(WindowKeys, TheDialKeyFiltersScanCodesAreItsKeys) {
  namespace scan = pc::scan;
  const std::vector<std::uint8_t> keys = {
      scan::kEsc,      typed('1').scan, typed('2').scan, typed('3').scan, typed('4').scan, typed('5').scan,
      typed('6').scan, typed('7').scan, typed('8').scan, typed('9').scan, typed('0').scan, scan::kBackspace,
      typed('w').scan, scan::kEnter,    scan::kHome,     scan::kUp,       scan::kPgUp,  // keypad 7, 8, 9
      scan::kLeft,     scan::kCentre,   scan::kRight,                                   // keypad 4, 5, 6
      scan::kEnd,      scan::kDown,     scan::kPgDn,                                    // keypad 1, 2, 3
      scan::kIns,                                                                       // keypad 0
  };
  EXPECT_EQ(std::vector<std::uint8_t>(kDialKeyScancodes.begin(), kDialKeyScancodes.end()), keys);
}

}  // namespace
}  // namespace zib::window
