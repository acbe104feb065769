// The PC's 1 MiB of real-mode memory, addressed by segment:offset.
//
// Addresses wrap at 1 MiB as on a machine with the A20 line off. The BIOS data area at 0040:0000
// and the interrupt vector table at 0000:0000 are ordinary bytes here; their owners (BIOS, DOS,
// programs) give them meaning.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace zib::pc {

struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint32_t linear() const { return (std::uint32_t{segment} << 4) + offset; }
  bool is_null() const { return segment == 0 && offset == 0; }
  bool operator==(const FarPtr&) const = default;
};

// The BIOS data area, as the BIOS lays it out at segment 0040h.
namespace bda {
inline constexpr std::uint16_t kSegment = 0x0040;
inline constexpr std::uint16_t kEquipment = 0x10;       // word
inline constexpr std::uint16_t kKeyboardFlags = 0x17;   // byte: shift states
inline constexpr std::uint16_t kKeyboardFlags2 = 0x18;  // byte: held keys
inline constexpr std::uint16_t kKeyboardHead = 0x1A;    // word: offset of the next key to read
inline constexpr std::uint16_t kKeyboardTail = 0x1C;    // word: offset of the next free slot
inline constexpr std::uint16_t kKeyboardBuffer = 0x1E;  // 16 words, one always free: 15 keys
inline constexpr std::uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr std::uint16_t kVideoMode = 0x49;       // byte
inline constexpr std::uint16_t kVideoColumns = 0x4A;    // word
inline constexpr std::uint16_t kVideoPageSize = 0x4C;   // word
inline constexpr std::uint16_t kVideoPageStart = 0x4E;  // word
inline constexpr std::uint16_t kCursorPos = 0x50;       // 8 words, one per page: column low, row high
inline constexpr std::uint16_t kCursorShape = 0x60;     // word: end line low, start line high
inline constexpr std::uint16_t kActivePage = 0x62;      // byte
inline constexpr std::uint16_t kCrtcPort = 0x63;        // word: 3D4h colour, 3B4h mono
inline constexpr std::uint16_t kCrtModeControl = 0x65;  // byte: bit 5 blink enable
inline constexpr std::uint16_t kTickCount = 0x6C;       // dword: ticks since midnight
inline constexpr std::uint16_t kMidnightFlag = 0x70;    // byte: set when the tick count wraps
inline constexpr std::uint16_t kVideoRows = 0x84;       // byte: rows - 1
}  // namespace bda

// Equipment word bits 4-5: initial video mode.
inline constexpr std::uint16_t kEquipmentVideoMask = 0x0030;
inline constexpr std::uint16_t kEquipmentVideoColour80 = 0x0020;
inline constexpr std::uint16_t kEquipmentVideoMono80 = 0x0030;

// Copies n bytes; the few bytes of a record field (8 to 16 of them) inline, as a word and then
// the rest in pieces of 8, 4, 2 and 1 bytes. No two pieces overlap: the next reader of these bytes
// (DOS's transfer area read back by ZIB, a field compared) copies them the same way, and a load
// that straddled two overlapping stores would wait for both to leave the host CPU's store buffer.
inline void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::size_t rest = n - 8;
    to += 8;
    from += 8;
    if (rest & 8) {
      std::memcpy(to, from, 8);
      return;
    }
    if (rest & 4) {
      std::memcpy(to, from, 4);
      to += 4;
      from += 4;
    }
    if (rest & 2) {
      std::memcpy(to, from, 2);
      to += 2;
      from += 2;
    }
    if (rest & 1) *to = *from;
    return;
  }
  if (n) std::memcpy(to, from, n);
}

class Memory {
 public:
  static constexpr std::uint32_t kSize = 1u << 20;

  Memory() : bytes_(kSize, 0) {}

  static std::uint32_t linear(std::uint16_t seg, std::uint16_t off) {
    return ((std::uint32_t{seg} << 4) + off) & (kSize - 1);
  }

  std::uint8_t read8(std::uint32_t addr) const { return bytes_[addr & (kSize - 1)]; }
  void write8(std::uint32_t addr, std::uint8_t v) { bytes_[addr & (kSize - 1)] = v; }
  std::uint16_t read16(std::uint32_t addr) const {
    return static_cast<std::uint16_t>(read8(addr) | (read8(addr + 1) << 8));
  }
  void write16(std::uint32_t addr, std::uint16_t v) {
    write8(addr, static_cast<std::uint8_t>(v));
    write8(addr + 1, static_cast<std::uint8_t>(v >> 8));
  }
  std::uint32_t read32(std::uint32_t addr) const {
    return read16(addr) | (std::uint32_t{read16(addr + 2)} << 16);
  }
  void write32(std::uint32_t addr, std::uint32_t v) {
    write16(addr, static_cast<std::uint16_t>(v));
    write16(addr + 2, static_cast<std::uint16_t>(v >> 16));
  }

  // A dword at an address that does not wrap at 1 MiB (the vector table, the BIOS data area), as
  // one load.
  std::uint32_t read32_flat(std::uint32_t addr) const {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t v;
      std::memcpy(&v, bytes_.data() + addr, sizeof v);
      return v;
    } else {
      return read32(addr);
    }
  }

  std::uint8_t read8(std::uint16_t seg, std::uint16_t off) const { return read8(linear(seg, off)); }
  void write8(std::uint16_t seg, std::uint16_t off, std::uint8_t v) { write8(linear(seg, off), v); }
  // A word access at offset FFFFh wraps inside the segment, as the 8086 does.
  std::uint16_t read16(std::uint16_t seg, std::uint16_t off) const {
    return static_cast<std::uint16_t>(read8(seg, off) |
                                      (read8(seg, static_cast<std::uint16_t>(off + 1)) << 8));
  }
  void write16(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
    write8(seg, off, static_cast<std::uint8_t>(v));
    write8(seg, static_cast<std::uint16_t>(off + 1), static_cast<std::uint8_t>(v >> 8));
  }
  std::uint32_t read32(std::uint16_t seg, std::uint16_t off) const {
    return read16(seg, off) | (std::uint32_t{read16(seg, static_cast<std::uint16_t>(off + 2))} << 16);
  }
  void write32(std::uint16_t seg, std::uint16_t off, std::uint32_t v) {
    write16(seg, off, static_cast<std::uint16_t>(v));
    write16(seg, static_cast<std::uint16_t>(off + 2), static_cast<std::uint16_t>(v >> 16));
  }
  FarPtr read_far(std::uint16_t seg, std::uint16_t off) const {
    return FarPtr{read16(seg, static_cast<std::uint16_t>(off + 2)), read16(seg, off)};
  }
  void write_far(std::uint16_t seg, std::uint16_t off, FarPtr p) {
    write16(seg, off, p.offset);
    write16(seg, static_cast<std::uint16_t>(off + 2), p.segment);
  }

  // Block moves for the services that take a buffer (DOS read and write, video save).
  // A block that stays inside its segment and below 1 MiB is one copy; one that wraps goes byte by
  // byte, each address wrapping as the 8086's would.
  void read_block(std::uint16_t seg, std::uint16_t off, std::span<std::uint8_t> out) const {
    if (const std::uint8_t* flat = flat_span(seg, off, out.size())) {
      copy_bytes(out.data(), flat, out.size());
      return;
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = read8(seg, static_cast<std::uint16_t>(off + i));
  }
  void write_block(std::uint16_t seg, std::uint16_t off, std::span<const std::uint8_t> in) {
    if (std::uint8_t* flat = flat_span(seg, off, in.size())) {
      copy_bytes(flat, in.data(), in.size());
      return;
    }
    for (std::size_t i = 0; i < in.size(); ++i) write8(seg, static_cast<std::uint16_t>(off + i), in[i]);
  }
  // Where n bytes from seg:off lie in one piece, or null when they wrap within the segment or at
  // 1 MiB.
  std::uint8_t* flat_span(std::uint16_t seg, std::uint16_t off, std::size_t n) {
    return is_flat(seg, off, n) ? bytes_.data() + (std::uint32_t{seg} << 4) + off : nullptr;
  }
  const std::uint8_t* flat_span(std::uint16_t seg, std::uint16_t off, std::size_t n) const {
    return is_flat(seg, off, n) ? bytes_.data() + (std::uint32_t{seg} << 4) + off : nullptr;
  }
  static bool is_flat(std::uint16_t seg, std::uint16_t off, std::size_t n) {
    return off + n <= 0x10000 && (std::uint32_t{seg} << 4) + off + n <= kSize;
  }

  // Reads a NUL-terminated string of at most max bytes (DOS path names).
  std::string read_asciiz(std::uint16_t seg, std::uint16_t off, std::size_t max = 128) const {
    std::string s;
    for (std::size_t i = 0; i < max; ++i) {
      auto c = read8(seg, static_cast<std::uint16_t>(off + i));
      if (c == 0) break;
      s.push_back(static_cast<char>(c));
    }
    return s;
  }

  std::span<std::uint8_t> raw() { return bytes_; }
  std::span<const std::uint8_t> raw() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zib::pc
