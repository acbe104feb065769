// Blinking off through the attribute controller, on both kinds of display and with a status
// register whose retrace never comes.
#include <gtest/gtest.h>

#include <array>

#include "pc/machine.h"
#include "zib/core/blink_off.h"

namespace zib::core {
namespace {

std::array<std::uint8_t, 16> palette(const pc::Video& v) {
  std::array<std::uint8_t, 16> p{};
  for (std::uint8_t i = 0; i < 16; ++i) p[i] = v.attribute(i);
  return p;
}

// The BIOS's mode set at power-on leaves the flip-flop waiting for data, so only a reset through
// the right status port makes the three writes land where they belong.
TEST(BlinkOff, TakesEffectInTheRetraceOnColourAndMonochromeDisplays) {
  for (bool mono : {false, true}) {
    pc::Machine m({.monochrome = mono});
    ASSERT_TRUE(m.video.attribute_flip_flop_at_data());
    const auto before = palette(m.video);
    const std::uint16_t status = mono ? pc::Video::kMonoStatusPort : pc::Video::kColourStatusPort;
    m.cpu.spend(pc::Video::kFrameTicks / 3);  // outside the retrace
    ASSERT_FALSE(m.ports.peek(status) & pc::kInputStatusRetrace);

    blink_off(m.cpu);
    EXPECT_TRUE(m.ports.peek(status) & pc::kInputStatusRetrace) << "mono " << mono;
    EXPECT_TRUE(m.video.display_enabled()) << "mono " << mono;
    EXPECT_FALSE(m.video.blink_enabled()) << "mono " << mono;
    EXPECT_EQ(m.video.attribute(pc::attr_reg::kModeControl), 0x04) << "mono " << mono;
    EXPECT_EQ(palette(m.video), before) << "mono " << mono;
  }
}

// An adapter whose retrace bit never shows: the other bits and the flip-flop reset are the VGA's.
class NoRetrace final : public pc::PortDevice {
 public:
  explicit NoRetrace(pc::Video& v) : v_(v) {}
  std::uint8_t read(std::uint16_t p) override { return v_.read(p) & ~pc::kInputStatusRetrace; }
  void write(std::uint16_t p, std::uint8_t b) override { v_.write(p, b); }
  std::uint8_t peek(std::uint16_t p) const override { return v_.peek(p) & ~pc::kInputStatusRetrace; }

 private:
  pc::Video& v_;
};

TEST(BlinkOff, AStatusRegisterWithoutRetraceCannotHoldIt) {
  for (auto mc : {pc::MachineClass::AT, pc::MachineClass::XT}) {
    pc::Machine m({.machine_class = mc});
    NoRetrace stuck(m.video);
    m.ports.claim(pc::Video::kColourStatusPort, pc::Video::kColourStatusPort, &stuck);
    const pc::Ticks start = m.now();
    blink_off(m.cpu);
    EXPECT_LT(m.now() - start, pc::milliseconds(200));
    EXPECT_GT(m.now() - start, pc::milliseconds(50)) << "it waits a few frames first";
    EXPECT_FALSE(m.video.blink_enabled());
    EXPECT_TRUE(m.video.display_enabled());
  }
}

}  // namespace
}  // namespace zib::core
