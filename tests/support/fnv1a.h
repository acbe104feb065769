// A 64-bit FNV-1a hash over the bytes of plain values, for tests that hold a long run of events
// (port accesses, interrupt calls) against a hash recorded from an earlier build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zib::test_support {

class Fnv1a {
 public:
  template <typename T>
  void add(const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    for (std::size_t i = 0; i < sizeof v; ++i) h_ = (h_ ^ p[i]) * 0x100000001B3ull;
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xCBF29CE484222325ull;
};

}  // namespace zib::test_support
