#include "zib/window/screen.h"

#include <array>

#include "zib/records/call_recorder.h"
#include "zib/window/bios.h"

namespace zib::window {

namespace {

constexpr std::uint8_t kTextEnd = '$';

// A colour's lightness as a colour display shows it: 30 R + 59 G + 11 B of its RGBI levels in
// thirds (a gun off 0, on 2, the intensity bit adding 1 to each), with brown's green at 1, as the
// colour monitor halves dark yellow's green.
constexpr std::array<int, 16> kLightness = [] {
  constexpr int kBrown = 6;
  std::array<int, 16> l{};
  for (int c = 0; c < 16; ++c) {
    const int i = (c & 0x08) ? 1 : 0;
    const int r = ((c & 0x04) ? 2 : 0) + i, b = ((c & 0x01) ? 2 : 0) + i;
    const int g = c == kBrown ? 1 : ((c & 0x02) ? 2 : 0) + i;
    l[static_cast<std::size_t>(c)] = 30 * r + 59 * g + 11 * b;
  }
  return l;
}();
static_assert(kLightness[0x7] == 200 && kLightness[0x3] == 140 && kLightness[0xE] == 278);

void put_bytes(pc::Cpu& cpu, const core::ResidentState& state, const std::uint8_t* text, std::size_t size,
               std::uint16_t at, std::uint8_t attr, std::uint16_t cells) {
  auto& mem = cpu.memory();
  attr = shown_attribute(state, attr);
  for (std::size_t i = 0; i < size && i < cells && text[i] != kTextEnd; ++i) {
    std::uint32_t offset = at + 2 * i;
    if (offset + 1 >= screen::kPageBytes) return;
    mem.write8(state.video_segment, static_cast<std::uint16_t>(offset), text[i]);
    mem.write8(state.video_segment, static_cast<std::uint16_t>(offset + 1), attr);
  }
}

void enable_interrupts(pc::Cpu& cpu) {
  cpu.sti();
}

}  // namespace

const KeyEntry* find_key(std::span<const KeyEntry> table, std::uint16_t code) {
  for (const KeyEntry& e : table)
    if (e.code == code) return &e;
  return nullptr;
}

bool key_arrived(pc::Cpu& cpu, core::ResidentState& state) {
  if (bios::key_waiting(cpu)) return true;
  // The check and the task's claim are made with interrupts off, as the dispatch makes them, so
  // that a tick nested here cannot start the task in between.
  cpu.cli();
  bool logged = records::start_record_task(cpu, state, 0, enable_interrupts);
  cpu.sti();
  // A key that came while the calls were logged is seen at the next look, not after a halt.
  if (!logged) cpu.halt();
  return false;
}

std::uint16_t next_key(pc::Cpu& cpu, core::ResidentState& state) {
  while (!key_arrived(cpu, state)) {
  }
  return bios::read_key(cpu);
}

void put_text(pc::Cpu& cpu, const core::ResidentState& state, std::span<const char> text, std::uint16_t at,
              std::uint8_t attr, std::uint16_t cells) {
  put_bytes(cpu, state, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), at, attr, cells);
}

void put_text(pc::Cpu& cpu, const core::ResidentState& state, std::span<const std::uint8_t> text,
              std::uint16_t at, std::uint8_t attr, std::uint16_t cells) {
  put_bytes(cpu, state, text.data(), text.size(), at, attr, cells);
}

std::uint8_t mono_attribute(std::uint8_t colour) {
  namespace mda = core::mda;
  const int fg = colour & 0x0F, bg = colour >> 4;
  if (fg == bg) return mda::kInvisible;
  if (kLightness[static_cast<std::size_t>(bg)] > kLightness[static_cast<std::size_t>(fg)])
    return mda::kReverse;
  const std::uint8_t look = (fg & 0x07) == 1 ? mda::kUnderline : mda::kNormal;
  return (fg & 0x08) ? static_cast<std::uint8_t>(look | mda::kBright) : look;
}

std::uint8_t shown_attribute(const core::ResidentState& state, std::uint8_t colour) {
  return state.video_segment == core::video::kMonoSegment ? mono_attribute(colour) : colour;
}

void fill_cells(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t at, std::uint8_t ch,
                std::uint8_t attr, std::uint16_t count) {
  auto& mem = cpu.memory();
  attr = shown_attribute(state, attr);
  for (std::uint32_t offset = at, end = at + 2u * count; offset < end && offset + 1 < screen::kPageBytes;
       offset += 2) {
    mem.write8(state.video_segment, static_cast<std::uint16_t>(offset), ch);
    mem.write8(state.video_segment, static_cast<std::uint16_t>(offset + 1), attr);
  }
}

void paint_bar(pc::Cpu& cpu, const core::ResidentState& state, std::uint8_t attr) {
  auto& mem = cpu.memory();
  attr = shown_attribute(state, attr);
  for (std::uint32_t i = 0, offset = state.cursor_pos; i < state.cursor_width && offset < screen::kPageBytes;
       ++i, offset += 2)
    mem.write8(state.video_segment, static_cast<std::uint16_t>(offset), attr);
}

}  // namespace zib::window
