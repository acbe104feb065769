#include "pc/dos/arena.h"

#include <algorithm>

namespace zib::pc {

std::optional<std::uint16_t> Arena::allocate(std::uint16_t paragraphs, std::uint16_t owner) {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    if (b.owner != 0 || b.paragraphs < paragraphs) continue;
    std::uint16_t seg = b.segment;
    if (b.paragraphs > paragraphs) {
      Block rest{static_cast<std::uint16_t>(seg + paragraphs),
                 static_cast<std::uint16_t>(b.paragraphs - paragraphs), 0};
      b.paragraphs = paragraphs;
      b.owner = owner;
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
    } else {
      b.owner = owner;
    }
    return seg;
  }
  return std::nullopt;
}

bool Arena::resize(std::uint16_t segment, std::uint16_t paragraphs) {
  auto it =
      std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.segment == segment; });
  if (it == blocks_.end() || it->owner == 0) return false;
  std::uint32_t available = it->paragraphs;
  auto next = it + 1;
  if (next != blocks_.end() && next->owner == 0) available += next->paragraphs;
  if (paragraphs > available) return false;
  std::uint16_t end = static_cast<std::uint16_t>(it->segment + available);
  it->paragraphs = paragraphs;
  if (next != blocks_.end() && next->owner == 0) blocks_.erase(next);
  std::uint16_t rest_seg = static_cast<std::uint16_t>(segment + paragraphs);
  auto pos =
      std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.segment == segment; });
  if (rest_seg < end) blocks_.insert(pos + 1, Block{rest_seg, static_cast<std::uint16_t>(end - rest_seg), 0});
  merge_free();
  return true;
}

void Arena::set_owner(std::uint16_t segment, std::uint16_t owner) {
  for (auto& b : blocks_)
    if (b.segment == segment) b.owner = owner;
}

void Arena::free(std::uint16_t segment) {
  for (auto& b : blocks_)
    if (b.segment == segment) b.owner = 0;
  merge_free();
}

void Arena::free_owned_by(std::uint16_t owner) {
  for (auto& b : blocks_)
    if (b.owner == owner) b.owner = 0;
  merge_free();
}

std::uint16_t Arena::largest_free() const {
  std::uint16_t best = 0;
  for (const auto& b : blocks_)
    if (b.owner == 0) best = std::max(best, b.paragraphs);
  return best;
}

void Arena::merge_free() {
  for (std::size_t i = 0; i + 1 < blocks_.size();) {
    if (blocks_[i].owner == 0 && blocks_[i + 1].owner == 0) {
      blocks_[i].paragraphs = static_cast<std::uint16_t>(blocks_[i].paragraphs + blocks_[i + 1].paragraphs);
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
}

}  // namespace zib::pc
