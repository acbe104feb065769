// DOS's console: output through the video BIOS (tabs expanded, as the console device does), line
// input through the keyboard BIOS.
//
// Line input edits against a template, as DOS does: the line the caller's buffer still holds from
// the last call (the prompt keeps its buffer, so that is the previous command). F1 copies the
// template's next character, F3 all the rest of it. Ctrl+C echoes "^C" and ends the line empty,
// which is what the prompt needs of a cancelled line; DOS would raise INT 23h, whose handler in the
// command interpreter does the same.
//
// The input wait is DOS's idle point: while no key is there it raises INT 28h, then halts with
// interrupts enabled until the next interrupt, and polls again. It runs inside INT 21h, so InDOS
// stays set all the while.
#include "pc/dos/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace zib::pc {

namespace {
constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kCtrlC = 0x03;
constexpr int kTabWidth = 8;
constexpr std::size_t kConsoleLine = 126;
}  // namespace

void Dos::console_out(std::uint8_t c) {
  if (c == kTab) {
    // The console expands a tab to the next multiple of eight columns.
    Registers where;
    where.ax = 0x0300;
    where.bx = static_cast<std::uint16_t>(mem_.read8(bda::kSegment, bda::kActivePage) << 8);
    cpu_.interrupt(0x10, where);
    int spaces = kTabWidth - where.dl() % kTabWidth;
    for (int i = 0; i < spaces; ++i) console_out(' ');
    return;
  }
  Registers v;
  v.ax = static_cast<std::uint16_t>(0x0E00 | c);
  v.bx = 0x0007;
  cpu_.interrupt(0x10, v);
}

std::uint16_t Dos::wait_key() {
  for (;;) {
    Registers k;
    k.ax = 0x0100;
    k.flags = flags::kZero;  // no key, unless the keyboard service says otherwise
    cpu_.interrupt(0x16, k);
    if (!k.zero()) break;
    Registers idle;
    cpu_.interrupt(0x28, idle);
    cpu_.sti();
    cpu_.halt();
  }
  Registers k;
  k.ax = 0x0000;
  cpu_.interrupt(0x16, k);
  return k.ax;
}

std::string Dos::console_read_line(std::size_t max, std::string_view templ) {
  std::string line;
  auto put = [&](std::uint8_t c) {
    if (line.size() >= max) return false;
    line.push_back(static_cast<char>(c));
    console_out(c);
    return true;
  };
  for (;;) {
    std::uint16_t key = wait_key();
    auto c = static_cast<std::uint8_t>(key);
    auto scan_code = static_cast<std::uint8_t>(key >> 8);
    if (c == 0 && scan_code == scan::kF1) {
      if (line.size() < templ.size()) put(static_cast<std::uint8_t>(templ[line.size()]));
      continue;
    }
    if (c == 0 && scan_code == scan::kF3) {
      while (line.size() < templ.size() && put(static_cast<std::uint8_t>(templ[line.size()]))) {
      }
      continue;
    }
    if (c == kCtrlC) {
      for (std::uint8_t e : {std::uint8_t{'^'}, std::uint8_t{'C'}, kEnter}) console_out(e);
      return {};
    }
    if (c == kEnter) {
      console_out(kEnter);
      return line;
    }
    if (c == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        for (std::uint8_t e : {kBackspace, std::uint8_t{' '}, kBackspace}) console_out(e);
      }
    } else if (c == kEscape) {
      // Esc abandons the line: DOS marks it with a backslash and starts again on the next row.
      line.clear();
      for (std::uint8_t e : {std::uint8_t{'\\'}, kEnter, std::uint8_t{'\n'}}) console_out(e);
    } else if (c == kTab) {
      // A Tab is part of the line, shown as blanks to the next eighth column.
      if (!put(c)) console_out(kBell);
    } else if (c < 0x20) {
      // Extended keys (AL = 0) and other control characters are not part of a line.
    } else if (!put(c)) {
      console_out(kBell);
    }
  }
}

// A text without its "$" ends after one segment's worth instead of printing for ever.
void Dos::print_string(Registers& r) {
  for (std::uint32_t i = 0; i < 0x10000; ++i) {
    std::uint8_t c = mem_.read8(r.ds, static_cast<std::uint16_t>(r.dx + i));
    if (c == '$') break;
    console_out(c);
  }
}

// DS:DX: byte 0 the buffer's size (the Enter included), byte 1 the count returned, then the text
// and the 0Dh of the Enter.
void Dos::buffered_input(Registers& r) {
  std::uint8_t size = mem_.read8(r.ds, r.dx);
  if (size == 0) return;
  // The template is what the buffer holds from the last call: its count, then text and the Enter.
  std::string templ;
  std::uint8_t held = mem_.read8(r.ds, static_cast<std::uint16_t>(r.dx + 1));
  if (held < size && mem_.read8(r.ds, static_cast<std::uint16_t>(r.dx + 2 + held)) == kEnter)
    for (std::uint8_t i = 0; i < held; ++i)
      templ.push_back(static_cast<char>(mem_.read8(r.ds, static_cast<std::uint16_t>(r.dx + 2 + i))));
  std::string line = console_read_line(size - 1u, templ);
  mem_.write8(r.ds, static_cast<std::uint16_t>(r.dx + 1), static_cast<std::uint8_t>(line.size()));
  for (std::size_t i = 0; i < line.size(); ++i)
    mem_.write8(r.ds, static_cast<std::uint16_t>(r.dx + 2 + i), static_cast<std::uint8_t>(line[i]));
  mem_.write8(r.ds, static_cast<std::uint16_t>(r.dx + 2 + line.size()), kEnter);
}

// A read of the console handle takes a whole line and hands it out with its CR LF, as much as each
// read asks for.
std::size_t Dos::console_read(std::span<std::uint8_t> out) {
  if (console_pending_.empty()) {
    console_pending_ = console_read_line(kConsoleLine) + "\r\n";
    console_out('\n');
  }
  std::size_t n = std::min(out.size(), console_pending_.size());
  std::copy_n(console_pending_.begin(), n, out.begin());
  console_pending_.erase(0, n);
  return n;
}

}  // namespace zib::pc
