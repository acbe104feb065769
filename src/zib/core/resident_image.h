// How ZIB's resident part lies in memory, in the paragraphs DOS gave the program.
//
//   PSP segment      the program segment prefix (256 bytes); offsets 50h to CFh are reused for
//                    the four file paths once the command tail has been read
//   PSP + 10h : 0    the resident segment, in this order:
//       0000h          ResidentState, the one state block (its initial contents are the defaults)
//       kDosBuffer     the DOS transfer area (ResidentState::kDosBufferSize bytes): every DOS
//                      read and write of the resident part passes its bytes through it, copied
//                      in immediately before the call and out immediately after (no port access
//                      or other call between), so no nested task can come between them
//       kCode          the entry points of the hooks, one kCodeSlot apart
//       kResidentEnd   first byte that is not kept: the installer's own texts and the default
//                      phone-book image are put here while it runs and given back to DOS with it
//
// ZIB's routines are C++ functions placed at the entry addresses with define_code; the bytes of the
// code area are reserved so that the paragraphs kept by the terminate-and-stay-resident call are
// the ones a resident image of state, transfer area and code needs.
#pragma once

#include <cstdint>
#include <new>

#include "pc/memory.h"
#include "zib/core/default_book.h"
#include "zib/core/resident_state.h"

namespace zib::core {

inline constexpr std::uint16_t kParagraph = 16;
inline constexpr std::uint16_t kPspParagraphs = 0x10;

constexpr std::uint16_t round_to_paragraph(std::size_t n) {
  return static_cast<std::uint16_t>((n + kParagraph - 1) / kParagraph * kParagraph);
}

// The entry points placed in the code area.
enum class Entry : std::uint16_t {
  timer_hook,
  keyboard_hook,
  idle_hook,
  multiplex_hook,
  line_event,
  count,
};

namespace image {
inline constexpr std::uint16_t kState = 0;
inline constexpr std::uint16_t kDosBuffer = round_to_paragraph(sizeof(ResidentState));
inline constexpr std::uint16_t kCode = kDosBuffer + ResidentState::kDosBufferSize;
inline constexpr std::uint16_t kCodeSlot = 16;
inline constexpr std::uint16_t kResidentEnd = kCode + kCodeSlot * static_cast<std::uint16_t>(Entry::count);
static_assert(kResidentEnd % kParagraph == 0);
// Paragraphs kept when ZIB goes resident: the PSP and the resident segment.
inline constexpr std::uint16_t kResidentParagraphs = kPspParagraphs + kResidentEnd / kParagraph;
// The installer's scratch memory behind the resident part: room for the largest thing it hands to
// DOS, the default phone book.
inline constexpr std::uint16_t kScratchSize = round_to_paragraph(kDefaultBook.size());
// The memory the program needs while the installer runs.
inline constexpr std::uint16_t kProgramParagraphs = kResidentParagraphs + kScratchSize / kParagraph;
}  // namespace image

constexpr std::uint16_t resident_segment(std::uint16_t psp_segment) {
  return static_cast<std::uint16_t>(psp_segment + kPspParagraphs);
}

constexpr pc::FarPtr entry_address(std::uint16_t psp_segment, Entry e) {
  return {resident_segment(psp_segment),
          static_cast<std::uint16_t>(image::kCode + image::kCodeSlot * static_cast<std::uint16_t>(e))};
}

// The state block at the start of the resident segment. Memory's bytes are 16-byte aligned at a
// paragraph boundary, more than the block needs.
static_assert(alignof(ResidentState) <= kParagraph);
inline ResidentState& resident_state_at(pc::Memory& mem, std::uint16_t psp_segment) {
  return *std::launder(reinterpret_cast<ResidentState*>(
      mem.raw().data() + pc::Memory::linear(resident_segment(psp_segment), image::kState)));
}

// Loading the program image: the block takes its defaults in ZIB's paragraphs.
inline ResidentState& load_resident_state(pc::Memory& mem, std::uint16_t psp_segment) {
  auto* at = mem.raw().data() + pc::Memory::linear(resident_segment(psp_segment), image::kState);
  return *new (at) ResidentState{};
}

}  // namespace zib::core
