#include "zib/window/book_pane.h"

#include <array>

#include "zib/records/dos_file.h"
#include "zib/records/formats.h"

namespace zib::window::book_pane {

namespace {

constexpr std::uint16_t kFileNotFound = screen::char_at(4, 27);
constexpr std::uint16_t kMessageCells = 14;

constexpr std::array<KeyEntry, 1> kBookKeys{{
    {key::kTab, cycle_focus},
}};

}  // namespace

void set_up(pc::Cpu& cpu, core::ResidentState& s) {
  auto handle = records::open_book(cpu, s);
  if (!handle) {
    put_text(cpu, s, s.text_file_not_found, kFileNotFound, s.settings.colour_menu, kMessageCells);
    return;
  }
  // Found; the record display that keeps it open is not built, so the area stays blank for now.
  records::dos::close(cpu, *handle);
}

void take_caller_record(core::ResidentState& s) {
  if (s.caller_record_pos == 0) return;
  s.record_pos = s.caller_record_pos;
  s.caller_record_pos = 0;
}

void redraw(pc::Cpu&, core::ResidentState& s) {
  take_caller_record(s);
}

std::span<const KeyEntry> book_keys() {
  return kBookKeys;
}

}  // namespace zib::window::book_pane
