// DOS's memory: the paragraphs between the end of DOS and the top of conventional memory, handed
// out as blocks to their owners (a process's PSP segment).
//
// First fit from the bottom, so a program that goes resident keeps its place and the next program
// loads above it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zib::pc {

class Arena {
 public:
  struct Block {
    std::uint16_t segment;
    std::uint16_t paragraphs;
    std::uint16_t owner;  // 0 = free
  };

  Arena(std::uint16_t first, std::uint16_t end)
      : blocks_{{first, static_cast<std::uint16_t>(end - first), 0}} {}

  std::optional<std::uint16_t> allocate(std::uint16_t paragraphs, std::uint16_t owner);
  // Changes a block's size in place; it can grow only into a free block right behind it.
  bool resize(std::uint16_t segment, std::uint16_t paragraphs);
  void set_owner(std::uint16_t segment, std::uint16_t owner);
  void free(std::uint16_t segment);
  void free_owned_by(std::uint16_t owner);

  const std::vector<Block>& blocks() const { return blocks_; }
  std::uint16_t largest_free() const;

 private:
  void merge_free();
  std::vector<Block> blocks_;  // in address order, covering the whole range
};

}  // namespace zib::pc
