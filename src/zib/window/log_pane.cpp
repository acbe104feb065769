#include "zib/window/log_pane.h"

#include <array>

#include "zib/records/dos_file.h"
#include "zib/records/formats.h"

namespace zib::window::log_pane {

namespace {

constexpr std::uint16_t kFileNotFound = screen::char_at(12, 26);
constexpr std::uint16_t kMessageCells = 14;

constexpr std::array<KeyEntry, 1> kLogKeys{{
    {key::kTab, cycle_focus},
}};

}  // namespace

void set_up(pc::Cpu& cpu, core::ResidentState& s) {
  auto handle = records::open_log(cpu, s);
  std::optional<std::uint32_t> size;
  if (handle) {
    size = records::dos::seek(cpu, *handle, records::dos::Whence::kEnd, 0);
    // Found or not, the entries that would keep it open are not drawn yet.
    records::dos::close(cpu, *handle);
  }
  if (!size || *size < records::log_file::kEntrySize)
    put_text(cpu, s, s.text_file_not_found, kFileNotFound, s.settings.colour_menu, kMessageCells);
}

std::span<const KeyEntry> log_keys() {
  return kLogKeys;
}

}  // namespace zib::window::log_pane
