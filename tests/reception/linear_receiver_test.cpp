// The linear receiver on the exchange's signal from the caller-audio generator: the number at the
// corners of its goal (level, twist, frequency error at 6 dB SNR), nothing out of noise, and the
// frame rule read back.
#include "app/tools/linear_receiver.h"

#include <gtest/gtest.h>

#include "phone/caller_audio.h"
#include "reception/reception.h"

namespace zib::reception {
namespace {

using app::tools::frame_number;
using app::tools::linear_receive;
using app::tools::LinearReading;

TEST(LinearFrame, ReadsAFrameBackWithItsRepetitions) {
  struct Case {
    const char* frame;
    const char* number;  // nullptr: not a number
    char category;
  };
  const Case cases[] = {
      {"17654D32", "2334567", '1'}, {"D72D2", "2227", '7'}, {"D5", "5", '5'},
      {"3D3", "33", '3'},           {"1", nullptr, 0},      {"", nullptr, 0},
      {"17654D", nullptr, 0},       {"1765?4", nullptr, 0}, {"1DD5", nullptr, 0},
  };
  for (const Case& c : cases) {
    char category = 0;
    auto n = frame_number(c.frame, &category);
    if (!c.number) {
      EXPECT_FALSE(n) << c.frame;
      continue;
    }
    ASSERT_TRUE(n) << c.frame;
    EXPECT_EQ(*n, c.number) << c.frame;
    EXPECT_EQ(category, c.category) << c.frame;
  }
}

// The corners of the goal, each at any alignment of the audio.
TEST(LinearReceiver, ReadsTheNumberAtTheCornersOfItsGoal) {
  const std::string frame = number_frame();
  for (double level : {0.0, -40.0})
    for (double twist : {-6.0, 6.0})
      for (double error : {-0.025, 0.025})
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
          phone::CallerCase c{.level_dbm0 = level, .twist_db = twist, .frequency_error = error, .snr_db = 6};
          auto audio = phone::make_caller_audio(frame, phone::Cadence::exchange, c, seed, 3.0);
          LinearReading r = linear_receive(phone::pcm16(audio.samples));
          ASSERT_TRUE(r.number) << level << " dBm0, twist " << twist << ", error " << error << ": "
                                << r.symbols;
          EXPECT_EQ(*r.number, kNumber);
          EXPECT_EQ(r.category, kCategory);
        }
}

TEST(LinearReceiver, HearsNothingInNoiseOrSilence) {
  for (double level : {-50.0, -20.0, 0.0}) {
    LinearReading r = linear_receive(phone::pcm16(phone::noise_audio(level, 5, 20)));
    EXPECT_FALSE(r.number) << level;
    EXPECT_LE(r.symbols.size(), 2u) << level << " dBm0: " << r.symbols;
  }
  EXPECT_EQ(linear_receive(std::vector<std::int16_t>(8000)).symbols, "");
}

// spandsp's own Bell cadence has one frame only: symbols, but no two frames to agree.
TEST(LinearReceiver, OneFrameIsNotANumber) {
  LinearReading r = linear_receive(spandsp_generate(number_frame() + 'C'));
  EXPECT_EQ(r.symbols, "C17654D32C");
  EXPECT_FALSE(r.number);
}

}  // namespace
}  // namespace zib::reception
