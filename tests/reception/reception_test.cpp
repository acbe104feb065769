// The comparison's receivers on known audio: spandsp on its own generator's sequence and on the
// caller-audio generator's clean Bell cadence, ZIB on the simulated PC on the generator's exchange
// cadence played as the far party's recording, and the tables the same for the same seed.
#include "reception/reception.h"

#include <gtest/gtest.h>

#include <sstream>

#include "reception/exchange_calls.h"

namespace zib::reception {
namespace {

const std::string kEverySymbol = "C1234567890DC";

TEST(Spandsp, DecodesACleanSequenceOfItsOwnGenerator) {
  EXPECT_EQ(spandsp_receive(spandsp_generate(kEverySymbol)), kEverySymbol);
  EXPECT_EQ(spandsp_receive(spandsp_generate(number_frame() + 'C')), "C17654D32C");
}

TEST(Spandsp, DecodesTheGeneratorsCleanBellCadenceAtAnyAlignment) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    phone::CallerAudio a = phone::make_caller_audio(kEverySymbol, phone::Cadence::bell,
                                                    {.level_dbm0 = -7, .snr_db = std::nullopt}, seed, 0);
    EXPECT_EQ(spandsp_receive(a.samples), kEverySymbol + 'C') << "seed " << seed;
  }
}

TEST(ZibOnThePc, ReceivesTheNumberPlayedIntoTheLine) {
  int right = 0;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    phone::CallerAudio a = phone::make_caller_audio(number_frame(), phone::Cadence::exchange,
                                                    {.level_dbm0 = -10, .snr_db = 30}, seed, 3.0);
    std::vector<PcReception> r = receive_on_pc(a.samples, seed, 1, 3.0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].ok);
    EXPECT_GT(r[0].took, pc::milliseconds(350)) << "at least one whole frame of the number is heard";
    EXPECT_LT(r[0].took, pc::milliseconds(1800));
    right += r[0].number == "2334567 ";
  }
  // The leading 2 reads as 7 in some receptions (the limiter's 1500 Hz product); the rates are the
  // reception benchmark's.
  EXPECT_GE(right, 2);
}

TEST(ZibOnThePc, NoiseAloneGivesFailedReceptionsBackToBack) {
  std::vector<float> noise = phone::noise_audio(-30, 9, 8.0);
  std::vector<PcReception> r = receive_on_pc(noise, 9, 100, 5.5);
  ASSERT_GE(r.size(), 3u);
  for (const PcReception& x : r) {
    EXPECT_FALSE(x.ok) << x.number;
    EXPECT_GT(x.took, pc::seconds(1.5));  // the whole frame budget with its request bursts
  }
}

// Clean calls one after another through the exchange, ZIB installed, several line seeds: a number
// comes right, with "?" for a digit not read, or "Unknown ". A digit lost or a symbol too many
// never shifts the others into another number (the category slid in at the end, or the digits
// moved one place on); what remains possible is a digit read wrongly in two frames in a row,
// which no check of the frame can see, and which leaves the other digits in their places. With
// the sender's frequencies off by up to 1.5 % for a whole call such a misreading can come twice.
TEST(CleanCalls, ALostOrExtraDigitNeverGivesAnotherNumber) {
  for (const char* number : {"2334567", "1234567", "2336789", "2392339", "2222222", "5552227"}) {
    const std::string sent = number, lost = sent.substr(1) + '1', extra = sent.substr(0, 6);
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      CallTally t = clean_calls(number, seed, 12);
      EXPECT_EQ(t.calls(), 12);
      EXPECT_GT(t.right, 0) << number << " seed " << seed;
      for (const WrongNumber& w : t.wrong_numbers) {
        SCOPED_TRACE(sent + " seed " + std::to_string(seed) + " logged as " + w.logged);
        EXPECT_NE(w.logged, lost);
        // (A number of one digit repeated moved on a place is itself with its first digit changed.)
        if (sent.substr(1) != extra) {
          EXPECT_NE(w.logged.substr(1), extra);
        }
      }
    }
  }
}

TEST(Figures, EditDistanceAndTheCutSymbolsAtTheEnds) {
  EXPECT_EQ(edit_distance("C17654D32C", "C17654D32C"), 0u);
  EXPECT_EQ(edit_distance("C1765D32C", "C17654D32C"), 1u);
  EXPECT_EQ(edit_distance("C17954D332C", "C17654D32C"), 2u);
  phone::CallerAudio a = phone::make_caller_audio(number_frame(), phone::Cadence::exchange, {}, 5, 1.0);
  std::string sent = a.sent();
  ASSERT_LT(a.spans.front().end - a.spans.front().start, 0.040);
  EXPECT_EQ(symbol_errors(sent.substr(1), a), 0u) << "a cut first symbol may go unheard";
  EXPECT_EQ(symbol_errors(sent, a), 0u);
  EXPECT_EQ(symbol_errors(sent.substr(2), a), 1u);
  EXPECT_EQ(confirmed_symbols("??1177?7?2222C3"), 3u);
}

TEST(Figures, TheSameSeedPrintsTheSameTables) {
  auto tables = [] {
    std::ostringstream out;
    print_tables(out, {.seed = 3,
                       .calls = 1,
                       .noise_seconds = 3,
                       .exchange_calls = 1,
                       .exchange_seeds = 1,
                       .memory_calls = {1, 2},
                       .goal_calls = 2});
    return out.str();
  };
  std::string first = tables();
  EXPECT_EQ(tables(), first);
  EXPECT_NE(first.find("| -45 dBm0 |"), std::string::npos);
}

}  // namespace
}  // namespace zib::reception
