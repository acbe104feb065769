#include "pc/memory.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace zib::pc {
namespace {

// Block moves take a short path for record fields and whole copies for the rest, and byte steps
// where the block wraps: every length, at a start that does not wrap, at one that wraps within its
// segment and at one that wraps at 1 MiB, moves exactly its bytes and nothing beside them.
TEST(Memory, BlockMovesOfEveryLengthTouchOnlyTheirBytes) {
  struct Start {
    std::uint16_t seg, off;
  };
  const Start starts[] = {{0x1234, 0x0005}, {0x2000, 0xFFF0}, {0xFFFF, 0x0008}};
  for (const Start& at : starts) {
    for (std::size_t n = 0; n <= 40; ++n) {
      SCOPED_TRACE(testing::Message() << std::hex << at.seg << ":" << at.off << std::dec << " n=" << n);
      Memory mem;
      std::vector<std::uint8_t> in(n);
      std::iota(in.begin(), in.end(), std::uint8_t{1});
      mem.write8(mem.linear(at.seg, static_cast<std::uint16_t>(at.off - 1)), 0xEE);
      mem.write8(mem.linear(at.seg, static_cast<std::uint16_t>(at.off + n)), 0xEE);
      mem.write_block(at.seg, at.off, in);
      for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(mem.read8(at.seg, static_cast<std::uint16_t>(at.off + i)), in[i]) << "byte " << i;
      EXPECT_EQ(mem.read8(mem.linear(at.seg, static_cast<std::uint16_t>(at.off - 1))), 0xEE);
      EXPECT_EQ(mem.read8(mem.linear(at.seg, static_cast<std::uint16_t>(at.off + n))), 0xEE);

      std::vector<std::uint8_t> out(n + 1, 0xCC);
      mem.read_block(at.seg, at.off, std::span(out).first(n));
      EXPECT_EQ(std::vector(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), in);
      EXPECT_EQ(out[n], 0xCC);
    }
  }
}

}  // namespace
}  // namespace zib::pc
