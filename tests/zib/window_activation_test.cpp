// The window's hotkey, opening and closing: what Ctrl+Alt+K takes from the keyboard, and what the
// window saves, changes and gives back (screen, video mode, cursor, tempor.tmp, config.zib).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/mono_look.h"
#include "pc/bios.h"
#include "pc/keyboard_bios.h"
#include "support/records_fixture.h"
#include "support/window_fixture.h"
#include "zib/core/resident_image.h"
#include "zib/records/dos.h"
#include "zib/window/activation.h"

namespace zib::window {
namespace {

using testing::config_bytes;
namespace option = core::option;
using testing::WindowPc;
using testing::WindowPcOptions;

constexpr std::uint8_t kK = pc::keystroke_for('k')->scan;
constexpr std::uint8_t kA = pc::keystroke_for('a')->scan;
constexpr std::uint8_t kCtrlAlt = pc::mod::kCtrl | pc::mod::kAlt;

std::uint16_t bda16(pc::Machine& m, std::uint16_t off) {
  return m.memory.read16(pc::bda::kSegment, off);
}
std::uint8_t bda8(pc::Machine& m, std::uint16_t off) {
  return m.memory.read8(pc::bda::kSegment, off);
}

// --- The hotkey, on a bare machine whose BIOS buffer nobody reads

struct HotkeyPc {
  static constexpr std::uint16_t kPsp = 0x1000;
  // s refers to the state loaded into the machine's own memory, so m has to be declared, and with
  // that built, before s.
  HotkeyPc() : s(core::load_resident_state(m.memory, kPsp)) {
    auto& cpu = m.cpu;
    auto& st = s;
    // The old vector is read before the new one is set; afterwards the same call would give the
    // hook's own address.
    s.prev_keyboard = cpu.vector(0x09);
    cpu.set_vector(0x09, cpu.define_code(core::entry_address(kPsp, core::Entry::keyboard_hook),
                                         [&cpu, &st](pc::Registers& r) { keyboard_hook(cpu, st, r); }));
  }
  // Types a complete stroke, modifiers included, and runs on 20 ms so that its interrupts are
  // served before the caller looks at the state.
  void stroke(std::uint8_t scan, std::uint8_t mods = 0) {
    at_ = m.keyboard.type_at(std::max(at_, m.now()), {scan, mods});
    m.run_until(at_ + pc::milliseconds(20));
  }
  // The key stays down until release is called, which lets a case hold Ctrl and Alt across other
  // keys.
  void press(std::uint8_t scan) {
    m.keyboard.press(scan);
    m.run_until(m.now() + pc::milliseconds(20));
  }
  void release(std::uint8_t scan) {
    m.keyboard.release(scan);
    m.run_until(m.now() + pc::milliseconds(20));
  }
  // The keys waiting in the BIOS buffer, oldest first.
  std::vector<std::uint16_t> buffered() {
    // The BIOS buffer is a ring of words: equal head and tail mean empty, and an offset that
    // reaches the end goes back to the start. This walk only reads, so the keys stay in the
    // buffer.
    std::vector<std::uint16_t> keys;
    for (std::uint16_t at = bda16(m, pc::bda::kKeyboardHead); at != bda16(m, pc::bda::kKeyboardTail);
         at = at + 2 == pc::bda::kKeyboardBufferEnd ? pc::bda::kKeyboardBuffer
                                                    : static_cast<std::uint16_t>(at + 2))
      keys.push_back(bda16(m, at));
    return keys;
  }
  // What a program reading the buffer does to the oldest key.
  void take_oldest() {
    // The buffer must hold a key. Moving the head of an empty ring past the tail would make old
    // words look like waiting keys.
    std::uint16_t head = bda16(m, pc::bda::kKeyboardHead);
    head = head + 2 == pc::bda::kKeyboardBufferEnd ? pc::bda::kKeyboardBuffer
                                                   : static_cast<std::uint16_t>(head + 2);
    m.memory.write16(pc::bda::kSegment, pc::bda::kKeyboardHead, head);
  }

  pc::Machine m;
  core::ResidentState& s;
  pc::Ticks at_ = 0;
};

TEST(Hotkey, OnlyTheKeyAtTheHeadOfTheBufferWithCtrlAndAltDownAndNoWindowYet) {
  // With both Ctrl and Alt down the BIOS stores the Alt code, so a Ctrl+Alt+K that is not taken
  // shows up as 2500h, the same as Alt+K alone.
  constexpr std::uint16_t kAltK = 0x2500, kCtrlK = 0x250B, kLetterA = 0x1E61;
  struct Case {
    const char* what;
    core::WindowState window_state;
    std::function<void(HotkeyPc&)> keys;
    core::WindowState state_after;
    std::uint8_t by_hotkey;
    std::vector<std::uint16_t> left;
  };
  using enum core::WindowState;
  const Case cases[] = {
      {"Ctrl+Alt+K", closed, [](HotkeyPc& t) { t.stroke(kK, kCtrlAlt); }, requested, 1, {}},
      {"an unread k, then Ctrl and Alt go down",
       closed,
       [](HotkeyPc& t) {
         // The plain k waits at the head as 256Bh. Pressing Alt raises a keyboard interrupt of its
         // own, at which both modifiers are down, so the hook goes by the key's scan code and not
         // by the character stored with it.
         t.stroke(kK);
         t.press(pc::scan::kCtrl);
         t.press(pc::scan::kAlt);
       },
       requested,
       1,
       {}},
      {"Ctrl+Alt+K behind an unread a",
       closed,
       [](HotkeyPc& t) {
         t.stroke(kA);
         t.stroke(kK, kCtrlAlt);
       },
       closed,
       0,
       {kLetterA, kAltK}},
      {"the a read, then another interrupt with Ctrl and Alt still down",
       closed,
       [](HotkeyPc& t) {
         // The unread a keeps K from being taken at first. Removing it from the buffer raises no
         // interrupt, so nothing happens until Left Shift is pressed; that key stores nothing
         // itself but makes the hook look at the head again.
         t.stroke(kA);
         t.press(pc::scan::kCtrl);
         t.press(pc::scan::kAlt);
         t.press(kK);
         t.release(kK);
         t.take_oldest();
         t.press(pc::scan::kLeftShift);
       },
       requested,
       1,
       {}},
      {"Ctrl+K", closed, [](HotkeyPc& t) { t.stroke(kK, pc::mod::kCtrl); }, closed, 0, {kCtrlK}},
      {"Alt+K", closed, [](HotkeyPc& t) { t.stroke(kK, pc::mod::kAlt); }, closed, 0, {kAltK}},
      {"Ctrl+Alt+K while the window is requested",
       requested,
       [](HotkeyPc& t) { t.stroke(kK, kCtrlAlt); },
       requested,
       0,
       {kAltK}},
      {"Ctrl+Alt+K while the window is open",
       open,
       [](HotkeyPc& t) { t.stroke(kK, kCtrlAlt); },
       open,
       0,
       {kAltK}},
  };
  for (const Case& c : cases) {
    HotkeyPc t;
    // Set before the keys, since the hook reads it at each keyboard interrupt. In the cases that
    // begin as requested or open, by_hotkey stays 0 and the K is left for the program.
    t.s.window_state = c.window_state;
    c.keys(t);
    EXPECT_EQ(t.s.window_state, c.state_after) << c.what;
    EXPECT_EQ(t.s.window_by_hotkey, c.by_hotkey) << c.what;
    EXPECT_EQ(t.buffered(), c.left) << c.what;
  }
}

// --- Opening and closing over the prompt

TEST(Window, OpensWithinATickOfTheHotkeyAndEscPutsThePromptBack) {
  WindowPc pc;
  auto before = pc.page();
  std::uint16_t shape = bda16(pc.m, pc::bda::kCursorShape), cursor = bda16(pc.m, pc::bda::kCursorPos);
  ASSERT_TRUE(pc.m.video.cursor_visible());
  ASSERT_FALSE(pc.exists("config.zib"));

  // Ctrl and Alt go down ahead of K, so the time limit is counted from K itself: three stroke
  // spacings back from the time type_at returns.
  pc::Ticks k_down = pc.m.keyboard.type_at(pc.m.now(), {kK, kCtrlAlt}) - 3 * pc::Keyboard::kStrokeSpacing;
  pc.m.run_until(k_down + pc::timer_ticks(1));
  EXPECT_EQ(pc.state().window_state, core::WindowState::open);
  pc.run_for(0.2);
  EXPECT_EQ(pc.text(0, 66, 5), "v0.04");
  EXPECT_EQ(pc.m.video.row_text(0).substr(66, 5), "v0.04") << "the adapter shows the page ZIB writes";
  EXPECT_FALSE(pc.m.video.cursor_visible());
  EXPECT_FALSE(pc.m.video.blink_enabled());
  EXPECT_TRUE(pc.m.video.display_enabled());
  // The screen file holds the page exactly as it was before the hotkey, characters and attributes
  // together.
  EXPECT_EQ(pc.get("tempor.tmp"), std::string(before.begin(), before.end()));

  pc.key(pc::scan::kEsc);
  pc.run_for(0.5);  // time for the prompt to echo anything it got
  EXPECT_EQ(pc.state().window_state, core::WindowState::closed);
  EXPECT_EQ(pc.page(), before) << "the screen is back, and the K never reached the prompt";
  EXPECT_EQ(bda16(pc.m, pc::bda::kCursorShape), shape);
  EXPECT_EQ(bda16(pc.m, pc::bda::kCursorPos), cursor);
  EXPECT_TRUE(pc.m.video.cursor_visible());
  EXPECT_TRUE(pc.m.video.blink_enabled());
  EXPECT_FALSE(pc.exists("tempor.tmp"));
  EXPECT_EQ(pc.get("config.zib"), config_bytes()) << "the first closing creates it from memory";
}

// A program that sets a video mode, a page and a cursor and then waits for a key in the BIOS.
void register_mode_program(pc::Dos& dos, const char* name, std::uint8_t mode, std::uint8_t page) {
  dos.register_program({name, std::string("C:\\DOS\\") + name + ".COM", 0x100,
                        [mode, page](pc::Machine& m, pc::Dos&, std::uint16_t) {
                          pc::Registers r;
                          // With AH 0 this is the BIOS mode set. It comes first because it also
                          // resets the active page and the cursor, which the next calls then
                          // choose.
                          r.ax = mode;
                          m.cpu.interrupt(0x10, r);
                          r = {};
                          // AH 05h selects the active page.
                          r.ax = static_cast<std::uint16_t>(0x0500 | page);
                          m.cpu.interrupt(0x10, r);
                          r = {};
                          r.ax = 0x0100;
                          r.cx = 0x0507;
                          m.cpu.interrupt(0x10, r);
                          r = {};
                          // AH 02h moves the cursor of the page in BH, here to row 10, column 5.
                          r.ax = 0x0200;
                          r.set_bh(page);
                          r.dx = 0x0A05;
                          m.cpu.interrupt(0x10, r);
                          // Fills 4000 bytes, the size of one 80 by 25 text page. Since 7 is odd,
                          // 256 bytes in a row are all different, so an image given back shifted
                          // or in part would not compare equal.
                          for (std::uint16_t i = 0; i < 4000; ++i)
                            m.memory.write8(0xB800, i, static_cast<std::uint8_t>(i * 7));
                          // Waits for a key with AH 0, which keeps the program running while the
                          // window opens over it.
                          r = {};
                          m.cpu.interrupt(0x16, r);
                        }});
}

TEST(Window, OpensOverOtherModesAndGivesTheModeCursorAndImageBack) {
  struct Case {
    const char* program;
    std::uint8_t mode, page;
  };
  // A 40-column text mode, a graphics mode, and the 80-column mode with a page other than 0
  // showing.
  for (Case c : {Case{"FORTY", 0x01, 0}, Case{"CGA", 0x04, 0}, Case{"PAGE2", 0x03, 2}}) {
    WindowPc pc({.programs = [c](pc::Dos& d) { register_mode_program(d, c.program, c.mode, c.page); },
                 .autoexec = {"ZIB 1", c.program}});
    // Lets ZIB become resident and the program reach its wait for a key before the image is taken.
    pc.run_for(0.5);
    std::vector<std::uint8_t> image(4000);
    pc.m.memory.read_block(0xB800, 0, image);
    pc.hotkey();
    EXPECT_EQ(pc.state().window_state, core::WindowState::open) << c.program;
    EXPECT_EQ(bda8(pc.m, pc::bda::kVideoMode), 3) << c.program;
    EXPECT_EQ(pc.m.video.columns(), 80) << c.program;
    EXPECT_EQ(pc.m.video.row_text(0).substr(66, 5), "v0.04") << c.program;
    pc.key(pc::scan::kEsc);
    EXPECT_EQ(pc.state().window_state, core::WindowState::closed) << c.program;
    EXPECT_EQ(bda8(pc.m, pc::bda::kVideoMode), c.mode) << c.program;
    EXPECT_EQ(bda8(pc.m, pc::bda::kActivePage), 0) << c.program << ": the mode set selects page 0";
    EXPECT_EQ(bda16(pc.m, pc::bda::kCursorShape), 0x0507) << c.program;
    // The BIOS keeps one cursor word for each page. For page 2 it lies 4 bytes further on and has
    // to come back even though page 0 is the active one by then.
    EXPECT_EQ(bda16(pc.m, static_cast<std::uint16_t>(pc::bda::kCursorPos + 2 * c.page)), 0x0A05) << c.program;
    std::vector<std::uint8_t> after(4000);
    pc.m.memory.read_block(0xB800, 0, after);
    EXPECT_EQ(after, image) << c.program;
  }
}

// config.zib after a closing with nothing changed: always 8 bytes, the settings in memory.
TEST(Window, ConfigFileHoldsTheEightSettingsAfterEveryClosing) {
  const std::string custom = config_bytes(option::kSound | option::kShowWindow, 3, 4, "\x17\x1E\x31\x17\x4F");
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"the same bytes, freshly written", custom, custom},
      {"a short file replaces only the bytes it holds", custom.substr(0, 3),
       custom.substr(0, 3) + config_bytes().substr(3)},
      {"a longer file is cut to the 8", custom + "junk", custom},
  };
  for (const Case& c : cases) {
    WindowPc pc({.files = {{"config.zib", c.before}}});
    pc.hotkey();
    pc.key(pc::scan::kEsc);
    EXPECT_EQ(pc.get("config.zib"), c.after) << c.what;
  }
}

TEST(Window, ConfigFileKeepsItsSettingsWhenTheWriteFails) {
  const std::string custom = config_bytes(option::kSound | option::kShowWindow, 3, 4);
  WindowPc pc({.files = {{"config.zib", custom}}});
  pc.hotkey();
  pc.key(pc::scan::kPgDn);  // Sound off
  pc.faults().write_error = true;
  pc.key(pc::scan::kEsc);
  EXPECT_EQ(pc.state().settings.option_flags, option::kShowWindow);
  EXPECT_EQ(pc.get("config.zib"), custom) << "the old file is not cut before a write that fails";
}

TEST(Window, ScreenFileFromAnEarlierOpeningIsNotReadBack) {
  WindowPc pc({.files = {{"tempor.tmp", std::string(4000, 'Z')}}});
  // Set before the hotkey, so the old file full of Z is still there, under the right name and with
  // the right length, when the window closes.
  pc.faults().read_only_directories = true;  // tempor.tmp cannot be made afresh
  pc.hotkey();
  pc.key(pc::scan::kEsc);
  EXPECT_EQ(pc.state().window_state, core::WindowState::closed);
  EXPECT_EQ(pc.text(0, 66, 5), "v0.04") << "the window's last image stays until the program redraws";
  // Four letters Z would stand here if the old file had been copied to the screen.
  EXPECT_EQ(pc.text(19, 1, 4), "    ");
}

TEST(Window, ServesAMonochromeDisplay) {
  WindowPc pc({.machine = {.monochrome = true}});
  // The text page of a monochrome adapter lies at B000h, where a colour one has it at B800h.
  ASSERT_EQ(pc.segment(), 0xB000);
  pc.hotkey();
  EXPECT_EQ(bda8(pc.m, pc::bda::kVideoMode), 7) << "the BIOS gives a monochrome card its one mode";
  EXPECT_TRUE(pc.m.video.display_enabled()) << "the attribute writes landed in step";
  EXPECT_FALSE(pc.m.video.blink_enabled());
  EXPECT_EQ(pc.m.video.row_text(0).substr(66, 5), "v0.04");
  pc.key(pc::scan::kEsc);
  EXPECT_EQ(pc.state().window_state, core::WindowState::closed);
  EXPECT_TRUE(pc.m.video.blink_enabled());
  // The prompt's own text is back, read from what the adapter shows.
  EXPECT_EQ(pc.m.video.row_text(0).substr(0, 4), "C:\\>");
}

// The first cell of the page whose attribute is not the bar's inside the bar's `width` cells from
// row, col and `elsewhere` outside them; "" when there is none.
std::string bar_differs(WindowPc& pc, int row, int col, int width, std::uint8_t bar, std::uint8_t elsewhere) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const bool in_bar = r == row && c >= col && c < col + width;
      const std::uint8_t want = in_bar ? bar : elsewhere;
      if (pc.cell(r, c).attr != want)
        return "row " + std::to_string(r) + " col " + std::to_string(c) + ": " +
               std::to_string(pc.cell(r, c).attr) + ", want " + std::to_string(want);
    }
  return "";
}

// On a monochrome XT with the default colours the window is bright text and the bar that has the
// keyboard reverse video, wherever TAB puts it. A colour changed in ZIB S changes the look, while
// config.zib keeps the colour itself.
TEST(Window, OnAMonochromeXtTheBarStandsOutAndTheSetupsColoursChangeTheLook) {
  WindowPc pc({.machine = {.machine_class = pc::MachineClass::XT, .monochrome = true},
               .autoexec = {"CD \\ZIB", "ZIB 1"}});
  ASSERT_EQ(pc.segment(), 0xB000);
  constexpr std::uint8_t kBright = 0x0F, kReverse = 0x70;
  constexpr std::uint8_t kUnderlinedBright = core::mda::kUnderline | core::mda::kBright;
  ASSERT_TRUE(app::mono_look(kBright, false).bright && !app::mono_look(kBright, false).reverse);
  ASSERT_TRUE(app::mono_look(kReverse, false).reverse);
  pc.hotkey();
  EXPECT_EQ(bar_differs(pc, 1, 73, 5, kReverse, kBright), "") << "the options pane's bar";
  pc.key(pc::scan::kTab);  // no log yet: on to the dial pane
  EXPECT_EQ(bar_differs(pc, 21, 9, 21, kReverse, kBright), "") << "the dial pane's bar";
  pc.key(pc::scan::kEsc);

  pc.type("ZIB S");
  pc.key(pc::scan::kEnter);
  for (int i = 0; i < 6; ++i) pc.key(pc::scan::kLeft);  // the Text colour's foreground: 15 to 9
  const pc::Cell sample = pc.cell(8, 2);
  EXPECT_EQ(sample.ch, 'N');
  EXPECT_EQ(sample.attr, kUnderlinedBright) << "light blue on blue: underlined and bright";
  EXPECT_TRUE(app::mono_look(sample.attr, false).underline);
  pc.key(pc::scan::kEsc);
  ASSERT_EQ(pc.get("config.zib").substr(0, 5), "\x19\x1E\x30\x1F\x1F") << "the colours stored, not the looks";

  pc.hotkey();
  const pc::Cell value = pc.cell(2, 74);  // Filter's "OFF"/" ON", in the Text colour
  EXPECT_EQ(value.attr, kUnderlinedBright);
  EXPECT_TRUE(app::mono_look(value.attr, false).underline && app::mono_look(value.attr, false).bright);
  EXPECT_EQ(pc.cell(21, 9).attr, kReverse) << "the bar as before";
  EXPECT_EQ(pc.cell(0, 0).attr, kBright) << "the border as before";
}

// --- close_window on its own, inside a DOS process with the panes' files open

TEST(CloseWindow, GivesUpEachSharedHandleBeforeClosingItAndTakesTheCallersRecord) {
  records::testing::RecordsPc rpc;
  rpc.put("zib.log", std::vector<std::uint8_t>(68, ' '));
  rpc.put("notebook.dbf", records::testing::make_book({{"1111111", "A"}, {"2334567", "B"}}));
  struct Close {
    std::uint16_t handle, log_handle, notebook_handle;
  };
  std::vector<Close> closes;
  // The handles are stored in the state because close_window takes no handle arguments and finds
  // the files there.
  rpc.run([&](pc::Cpu& cpu, core::ResidentState& s) {
    s.log_handle = *records::open_log(cpu, s);
    s.notebook_handle = *records::open_book(cpu, s);
    pc::FarPtr dos = cpu.vector(0x21);
    // Stands in front of DOS for INT 21h. For function 3Eh, close, it notes the handle in BX and
    // both state fields as they are at that moment, before DOS has done anything; every call is
    // then passed on, so DOS works as usual.
    cpu.set_vector(0x21, cpu.define_code({0x9000, 0}, [&, dos](pc::Registers& r) {
      if (r.ah() == 0x3E) closes.push_back({r.bx, s.log_handle, s.notebook_handle});
      cpu.chain(dos, r);
    }));
    s.window_state = core::WindowState::open;
    // The position of the book's second record, 322 + 235, as the caller's record to go back to.
    s.caller_record_pos = 557;
    close_window(cpu, s);
    // Puts DOS's own vector back, so that closes made after close_window are not noted.
    cpu.set_vector(0x21, dos);
  });
  // The two entries are read by index below, so a shorter list has to stop the test here. More
  // closes than two are accepted.
  ASSERT_GE(closes.size(), 2u);
  EXPECT_EQ(closes[0].log_handle, 0) << "log_handle is 0 before its close";
  EXPECT_EQ(closes[1].notebook_handle, 0) << "notebook_handle is 0 before its close";
  EXPECT_EQ(rpc.state().window_state, core::WindowState::closed);
  EXPECT_EQ(rpc.state().record_pos, 557u);
  // The caller's position has moved into record_pos, and 0 is left behind in its place.
  EXPECT_EQ(rpc.state().caller_record_pos, 0u);
}

}  // namespace
}  // namespace zib::window
