// What the pane tests share: the text and attributes of screen cells, read straight from video
// memory, and a book with every shown field set.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "support/records_fixture.h"
#include "zib/core/resident_state.h"

namespace zib::window::testing {

using records::testing::Bytes;
using records::testing::RecordsPc;

inline std::string screen_text(pc::Machine& m, int row, int col, int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += static_cast<char>(m.memory.read8(0xB800, static_cast<std::uint16_t>(160 * row + 2 * (col + i))));
  return s;
}

inline std::uint8_t attribute(pc::Machine& m, int row, int col) {
  return m.memory.read8(0xB800, static_cast<std::uint16_t>(160 * row + 2 * col + 1));
}

// Fills the screen with a character that no pane writes, to see which cells a drawing leaves.
inline void fill_screen(pc::Machine& m, char c) {
  for (std::uint16_t i = 0; i < 4000; i += 2) m.memory.write8(0xB800, i, static_cast<std::uint8_t>(c));
}

// A bare machine whose page is all "." in 07h, with a resident block of defaults that draws on it:
// for the screen primitives and the help line, cell by cell.
struct BareScreen {
  pc::Machine m;
  core::ResidentState s{};
  BareScreen() {
    for (std::uint16_t i = 0; i < 4002; i += 2) {
      m.memory.write8(0xB800, i, '.');
      m.memory.write8(0xB800, static_cast<std::uint16_t>(i + 1), 0x07);
    }
  }
  std::string row(int r, int col, int n) {
    std::string t;
    for (int i = 0; i < n; ++i)
      t.push_back(static_cast<char>(m.memory.read8(0xB800, core::screen::char_at(r, col + i))));
    return t;
  }
  std::uint8_t attr(int r, int col) { return m.memory.read8(0xB800, core::screen::bar_at(r, col)); }
};

// A record with every field of the book given: PHONE, LAST, NAME, DESCR, MEMO1, MEMO2.
struct FullRec {
  std::string fields[6];
};
inline Bytes make_full_book(const std::vector<FullRec>& recs) {
  std::vector<records::testing::Rec> plain(recs.size());
  Bytes b = records::testing::make_book(plain);
  for (std::size_t k = 0; k < recs.size(); ++k)
    for (std::size_t f = 0; f < 6; ++f) {
      const std::string& v = recs[k].fields[f];
      std::copy(v.begin(), v.end(),
                b.begin() + records::book::record_position(static_cast<std::uint32_t>(k)) +
                    records::book::kFields[f].offset);
    }
  return b;
}

// One 68-byte log entry: a stamp of day `day` of January 1995, the number and the name text.
inline std::string log_entry(int day, std::string_view number, std::string_view name) {
  std::string e = " 00-Jan-95 12:00:00 ";
  e[1] = static_cast<char>('0' + day / 10 % 10);
  e[2] = static_cast<char>('0' + day % 10);
  std::string n(number);
  n.resize(7, ' ');
  std::string t(name);
  t.resize(40, ' ');
  return e + n + " " + t;
}

}  // namespace zib::window::testing
