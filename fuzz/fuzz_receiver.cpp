// ZIB's MF detector and number receiver on an arbitrary CTS bit stream, one bit per sampling
// period from the moment the line is held, silence after the last: the reception ends within its
// frame bound (no more than 240 frames of 10 ms read, each begun with a write of 02h to the modem
// control register, and request bursts of 84 ms between them), and a number it gives is seven
// digits or "?" (fewer when fewer came) followed by spaces.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/zib_line_bench.h"
#include "zib/line/number_receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zib;
  line::testing::LineBench b;
  b.st.line_held = 1;
  std::vector<std::uint8_t> bits(data, data + size);
  constexpr double kPeriod = pc::to_seconds(pc::pit_clocks(298));  // ZIB's sampling clock
  b.line.audio = [bits](double t) {
    auto n = static_cast<std::size_t>(t / kPeriod);
    std::size_t byte = n / 8;
    return byte < bits.size() && (bits[byte] >> (n % 8) & 1) ? 1.0 : -1.0;
  };
  bool ok = false;
  pc::Ticks took = 0;
  b.run_cli([&] {
    pc::Ticks t0 = b.m.cpu.now();
    ok = line::receive_number(b.m.cpu, b.st);
    took = b.m.cpu.now() - t0;
  });
  std::size_t frames = b.tap.count(test_support::mcr_value::kListen);
  if (frames > 240 + 1 || took > pc::milliseconds(240 * 10 + 8 * 84)) {
    std::fprintf(stderr, "the reception read %zu frames in %.3f s\n", frames, pc::to_seconds(took));
    std::abort();
  }
  if (ok) {
    const auto& n = b.st.received_number;
    for (std::size_t i = 0; i < n.size(); ++i) {
      char c = static_cast<char>(n[i]);
      // Digits and "?" (at most seven, a shorter number when fewer were sent), then spaces.
      bool spaces = i > 0 && n[i - 1] == ' ';
      bool good = i < 7 && !spaces ? (c >= '0' && c <= '9') || c == '?' || (i > 0 && c == ' ') : c == ' ';
      if (!good) {
        std::fprintf(stderr, "received \"%.50s\"\n", reinterpret_cast<const char*>(n.data()));
        std::abort();
      }
    }
  }
  return 0;
}
