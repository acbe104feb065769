// zib decode on recordings made by the caller-audio generator: the rates, channel counts and sample
// formats people bring, noise, a start offset into the recording, and files that give no number
// or cannot be read at all, each with what the tool prints and its exit status. Then recordings
// that the line's own sender did not make (spandsp's tone generator), and long ones, of which only
// the stretch a reception can use is read.
#include <gtest/gtest.h>
#include <samplerate.h>
#include <sndfile.h>
#include <spandsp.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/tools/decode.h"
#include "phone/caller_audio.h"
#include "phone/exchange.h"
#include "support/mf_pairs.h"
#include "support/temp_dir.h"

namespace zib::app::tools {
namespace {

// Keeps the tool's two streams apart, since reports on recordings go to out and complaints about
// files or options go to err.
struct Decoded {
  int status;
  std::string out, err;
};

// Takes the arguments by value because the views point into these strings, which have to live
// until decode_main returns. The list starts with the first option or file, without a program
// name.
Decoded decode(std::vector<std::string> args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  int status = decode_main(views, out, err);
  return {status, out.str(), err.str()};
}

// Caller-number audio at full scale +-1 (the PCM convention), 8000 samples a second.
std::vector<float> caller(double seconds, std::optional<double> snr, double level = -10, double twist = 0,
                          std::uint64_t seed = 2) {
  phone::CallerCase c{.level_dbm0 = level, .twist_db = twist, .snr_db = snr};
  auto a = phone::make_caller_audio(phone::Exchange::frame("2334567", '1'), phone::Cadence::exchange, c, seed,
                                    seconds);
  // The generator works on its own scale, so each sample is divided by the peak of a sine at level
  // 3.14, which thereby becomes 1.0 in the file.
  const double fs = phone::sine_peak(3.14);
  for (float& v : a.samples) v = static_cast<float>(v / fs);
  return a.samples;
}

std::vector<float> resampled(const std::vector<float>& in, int rate) {
  // Multiplies before dividing, since 44100 / 8000 in whole numbers would be 5. Three seconds,
  // 24000 samples, give 132300 places, and 16 more leave room for rounding.
  std::vector<float> out(in.size() * static_cast<std::size_t>(rate) / 8000 + 16);
  SRC_DATA d{};
  d.data_in = in.data();
  d.input_frames = static_cast<long>(in.size());
  d.data_out = out.data();
  d.output_frames = static_cast<long>(out.size());
  // The ratio is output rate over input rate and needs the floating-point divisor: 44100 / 8000.0
  // = 5.5125.
  d.src_ratio = rate / 8000.0;
  EXPECT_EQ(src_simple(&d, SRC_SINC_FASTEST, 1), 0);
  // The converter reports how many frames it really made; without this cut the unused zeros at the
  // end would become part of the recording.
  out.resize(static_cast<std::size_t>(d.output_frames_gen));
  return out;
}

// The samples on the first channel; a second channel, where there is one, carries other sound.
void write_sound(const std::filesystem::path& path, const std::vector<float>& samples, int rate, int channels,
                 int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A failed ASSERT leaves only this helper, not the test that called it, and it needs the helper
  // to return void.
  ASSERT_NE(f, nullptr) << path;
  std::vector<float> frames;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    frames.push_back(samples[i]);
    // Samples of the two channels alternate within a frame. The second channel's sound must not
    // disturb the number, so a stereo case passes only if the decoder copes with it.
    if (channels == 2) frames.push_back(static_cast<float>(0.3 * phone::unit(11, i) - 0.15));
  }
  // The count is in frames, not single values: for stereo the vector holds twice as many floats as
  // samples.size().
  sf_writef_float(f, frames.data(), static_cast<sf_count_t>(samples.size()));
  // Closing completes the file, which has to happen before the tool opens it.
  sf_close(f);
}

// A recording made too loud: three times the signal, cut at full scale.
std::vector<float> clipped(std::vector<float> s) {
  // A sample of 0.2 becomes 0.6, while 0.5 would become 1.5 and is cut to 1.0, which flattens the
  // tops of the wave.
  for (float& v : s) v = std::clamp(3 * v, -1.0f, 1.0f);
  return s;
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Googletest builds a new fixture for each test, so each has a directory object of its own and the
// file names may repeat between tests.
class Decode : public testing::Test {
 protected:
  test_support::TempDir dir{"zib-decode"};
  std::string file(const std::string& name) const { return (dir.path / name).string(); }
};

// The reception time ZIB took, from the tool's report.
double reception_seconds(const std::string& out) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(out, m, std::regex("after ([0-9.]+) s of reception"))) << out;
  // An ASSERT cannot be used in a function that returns a value, so a missing time gives 0. The
  // caller's lower bounds then fail as well.
  return m.empty() ? 0 : std::stod(m[1]);
}

TEST_F(Decode, RecordingsOfEveryKindGiveZibsNumberAndTheLines) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    int rate, channels, format;
    std::vector<std::string> options;
    const char* zib;     // what ZIB logged
    const char* linear;  // what the linear receiver says, from its first word
    int status;
  };
  std::vector<float> late = std::vector<float>(16000, 0.0f);  // 2 s of ZIB's request bursts unanswered
  // Replaces the zeros with weak noise, so the lead-in is a line with sound on it but no number.
  for (std::size_t i = 0; i < late.size(); ++i) late[i] = static_cast<float>(0.2 * phone::unit(5, i) - 0.1);
  const std::vector<float> number = caller(3, 20);
  late.insert(late.end(), number.begin(), number.end());
  // The status follows ZIB's result, not the linear receiver's: late.wav gives 1 although the
  // linear receiver reads the number. Starting at 2 s skips exactly the 16000 samples of lead-in
  // at 8000 a second, and the same recording then gives 0.
  const Case cases[] = {
      {"8k-mono-16bit.wav",
       number,
       8000,
       1,
       kWav16,
       {},
       "2334567",
       "the line carried 2334567 (category 1)",
       0},
      {"8k-mono-float.wav",
       number,
       8000,
       1,
       kWavFloat,
       {},
       "2334567",
       "the line carried 2334567 (category 1)",
       0},
      {"44k1-stereo-16bit.wav",
       resampled(number, 44100),
       44100,
       2,
       kWav16,
       {},
       "2334567",
       "the line carried 2334567 (category 1)",
       0},
      {"44k1-stereo-float.wav",
       resampled(number, 44100),
       44100,
       2,
       kWavFloat,
       {},
       "2334567",
       "the line carried 2334567 (category 1)",
       0},
      {"noisy.flac",
       caller(3, 6),
       8000,
       1,
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
       {},
       "2334567",
       "the line carried 2334567 (category 1)",
       0},
      {"late.wav", late, 8000, 1, kWav16, {}, "Unknown", "the line carried 2334567 (category 1)", 1},
      {"late-from-2s.wav",
       late,
       8000,
       1,
       kWav16,
       {"--start", "2"},
       "2334567",
       "the line carried 2334567 (category 1)",
       0},
      {"clipped.wav",
       clipped(caller(3, 30, -4)),
       8000,
       1,
       kWav16,
       {},
       "2334567",
       "the line carried 2334567 (category 1)",
       0},
      {"silent.wav",
       std::vector<float>(24000, 0.0f),
       8000,
       1,
       kWav16,
       {},
       "Unknown",
       "the linear receiver found no number, reading no symbol",
       1},
      {"short.wav",
       caller(0.2, 20),
       8000,
       1,
       kWav16,
       {},
       "Unknown",
       "the linear receiver found no number",
       1},
  };
  for (const Case& c : cases) {
    write_sound(file(c.name), c.samples, c.rate, c.channels, c.format);
    std::vector<std::string> args = c.options;
    args.push_back(file(c.name));
    Decoded d = decode(args);
    EXPECT_EQ(d.status, c.status) << c.name << "\n" << d.out << d.err;
    // Finding no number is a result and not an error, so this stream stays empty even for the
    // cases with status 1.
    EXPECT_EQ(d.err, "") << c.name;
    EXPECT_EQ(d.out.rfind(file(c.name) + "\n  ZIB logged " + c.zib + " after ", 0), 0u) << c.name << "\n"
                                                                                        << d.out;
    // The line break and two spaces tie the match to the start of a report line. The expected
    // words may be only the beginning of that line, as for short.wav.
    EXPECT_NE(d.out.find("\n  " + std::string(c.linear)), std::string::npos) << c.name << "\n" << d.out;
    const double took = reception_seconds(d.out);
    // Made into a string first, because comparing two char pointers would compare addresses and
    // not the text.
    if (std::string(c.zib) == "Unknown") {
      EXPECT_GT(took, 1.5) << c.name << ": a failed reception spends its whole frame budget";
    } else {
      EXPECT_GT(took, 0.3) << c.name;
      EXPECT_LT(took, 1.5) << c.name;
      EXPECT_NE(d.out.find("C\n"), std::string::npos)
          << c.name << ": the stored symbols end with the completing C";
    }
  }
}

TEST_F(Decode, AFileThatCannotBeReadIsNamedAndTheOthersAreStillDecoded) {
  dir.write("notes.txt", "a shopping list, not a sound\n");
  write_sound(file("call.wav"), caller(3, 20), 8000, 1, kWav16);
  // From 10 Hz to 8000 Hz is a factor of 800, beyond the 256 that libsamplerate converts.
  write_sound(file("slow.wav"), std::vector<float>(100, 0.5f), 10, 1, kWav16);
  // The three bad files come first, so the report on call.wav shows that the tool went on after
  // each. One unreadable file is enough to make the final status 2.
  Decoded d = decode({file("notes.txt"), file("missing.wav"), file("slow.wav"), file("call.wav")});
  EXPECT_EQ(d.status, 2);
  EXPECT_EQ(d.err, "zib decode: cannot open " + file("notes.txt") + ": format not recognised\n" +
                       "zib decode: cannot open " + file("missing.wav") + ": no such file or directory\n" +
                       "zib decode: " + file("slow.wav") +
                       ": a rate of 10 Hz is too far from the line's 8000 Hz for the converter\n");
  // The output starts directly with call.wav, so the files that failed left nothing on this
  // stream.
  EXPECT_EQ(d.out.rfind(file("call.wav") + "\n  ZIB logged 2334567", 0), 0u) << d.out;
}

TEST_F(Decode, TheXtAndTheOutputsOfTheRun) {
  write_sound(file("call.wav"), caller(3, 20), 8000, 1, kWav16);
  Decoded d = decode(
      {"--machine", "XT", "--trace", file("run.vcd"), "--line-sound", file("line.wav"), file("call.wav")});
  EXPECT_EQ(d.status, 0) << d.out << d.err;
  EXPECT_NE(d.out.find("ZIB logged 2334567"), std::string::npos) << d.out;
  // In a VCD file $var declares a signal, so the trace holds more than an empty header.
  EXPECT_NE(dir.read("run.vcd").find("$var"), std::string::npos);
  // A plain WAV header takes 44 bytes, so a size above 44000 shows that sound was really written.
  EXPECT_GT(std::filesystem::file_size(dir.path / "line.wav"), 44000u);
}

TEST_F(Decode, ACommandLineItCannotTakeIsRefused) {
  // In turn: no file at all, an unknown machine, a negative start, a start that is no number, an
  // option without its value, one trace for two recordings, an unknown option, and a trace that
  // cannot be created because its folder does not exist.
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"--machine", "PS2", "a.wav"},
      {"--start", "-1", "a.wav"},
      {"--start", "soon", "a.wav"},
      {"--trace"},
      {"--trace", "t.vcd", "a.wav", "b.wav"},
      {"--loud", "a.wav"},
      {"--trace", "/nonexistent/folder/t.vcd", "a.wav"},
  };
  for (const auto& args : wrong) {
    Decoded d = decode(args);
    EXPECT_EQ(d.status, 2) << testing::PrintToString(args);
    EXPECT_NE(d.err, "") << testing::PrintToString(args);
  }
}

// Caller-number audio from spandsp's tone generator, made without the line's own sender: `lead`
// seconds of silence, then `frames` rounds of `frame` back to back and the closing C, 40 ms a
// symbol, each tone at `level` dBm0; spandsp's Gaussian noise `snr` dB below a symbol over all of
// it, and `tail` seconds more of it after the last C. 8000 samples a second, full scale +-1 (the
// peak of a +3.14 dBm0 sine, as spandsp has it).
std::vector<float> spandsp_caller(const std::string& frame, double lead, int level, int frames,
                                  double tail = 0.2, double snr = 30) {
  std::string symbols;
  for (int i = 0; i < frames; ++i) symbols += frame;
  symbols += 'C';
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(lead * 8000));
  for (char s : symbols) {
    const auto* pair =
        std::find_if(test_support::kIndependentMfPairs.begin(), test_support::kIndependentMfPairs.end(),
                     [s](const test_support::MfTones& t) { return t.symbol == s; });
    tone_gen_descriptor_t* d =
        tone_gen_descriptor_init(nullptr, static_cast<int>(pair->low_hz), level,
                                 static_cast<int>(pair->high_hz), level, 40, 0, 0, 0, 0);
    tone_gen_state_t* g = tone_gen_init(nullptr, d);
    std::int16_t symbol[320];
    pcm.insert(pcm.end(), symbol, symbol + tone_gen(g, symbol, 320));
    tone_gen_free(g);
    tone_gen_descriptor_free(d);
  }
  pcm.resize(pcm.size() + static_cast<std::size_t>(tail * 8000));
  awgn_state_t* noise = awgn_init_dbm0(nullptr, 1994, static_cast<float>(level + 3.01 - snr));
  std::vector<float> out(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i)
    out[i] = static_cast<float>(std::clamp(pcm[i] + awgn(noise), -32768, 32767)) / 32768.0f;
  awgn_free(noise);
  return out;
}

// 4556789 of category 3, last digit first, the repeated 5 sent as D; and 1336890 of category 4.
const std::string kFrame = "C39876D54";
const std::string kOtherFrame = "C40986D31";

TEST_F(Decode, SpandspRecordingsAtLeadsLevelsAndRatesGiveTheNumber) {
  struct Case {
    const char* name;
    int rate;
    double lead;
    int level;
    int frames;
  };
  const Case cases[] = {
      // what the issue tried: a 100 ms lead, 6 frames, 30 dB SNR
      {"8k-lead-100ms.wav", 8000, 0.1, -10, 6},
      {"11k025-no-lead-loud.wav", 11025, 0, -7, 6},
      {"16k-lead-400ms-two-frames.wav", 16000, 0.4, -16, 2},
      {"44k1-lead-1s-quiet.wav", 44100, 1.0, -25, 6},
      {"44k1-lead-250ms-quieter.wav", 44100, 0.25, -35, 4},
  };
  for (const Case& c : cases) {
    std::vector<float> samples = spandsp_caller(kFrame, c.lead, c.level, c.frames);
    if (c.rate != 8000) samples = resampled(samples, c.rate);
    write_sound(file(c.name), samples, c.rate, 1, kWav16);
    Decoded d = decode({file(c.name)});
    EXPECT_EQ(d.status, 0) << c.name << "\n" << d.out << d.err;
    EXPECT_EQ(d.err, "") << c.name;
    EXPECT_NE(d.out.find("\n  ZIB logged 4556789 after "), std::string::npos) << c.name << "\n" << d.out;
    EXPECT_NE(d.out.find("D54C\n  the line carried 4556789 (category 3), reading "), std::string::npos)
        << c.name << "\n"
        << d.out;
  }
}

// An hour's recording costs what a short one does: only the stretch from --start that a reception
// can use is read, and it plays as that part of the whole. So a long recording decodes as a short
// file holding its first seconds does, and from --start as a file beginning there.
TEST_F(Decode, OfALongRecordingOnlyTheStretchFromTheStartIsRead) {
  std::vector<float> first = spandsp_caller(kFrame, 0.1, -10, 6, 298);
  first.resize(300 * 8000);  // noise to the five minutes
  const std::vector<float> second = spandsp_caller(kOtherFrame, 0.05, -16, 6, 1);
  std::vector<float> whole = first;
  whole.insert(whole.end(), second.begin(), second.end());
  write_sound(file("long.wav"), whole, 8000, 1, kWav16);
  write_sound(file("opening.wav"), std::vector<float>(first.begin(), first.begin() + 6 * 8000), 8000, 1,
              kWav16);
  write_sound(file("closing.wav"), second, 8000, 1, kWav16);
  auto without_path = [](const Decoded& d) { return d.out.substr(d.out.find('\n')); };

  Decoded whole_from_0 = decode({file("long.wav")});
  Decoded opening = decode({file("opening.wav")});
  EXPECT_EQ(whole_from_0.status, 0) << whole_from_0.out << whole_from_0.err;
  EXPECT_NE(whole_from_0.out.find("ZIB logged 4556789"), std::string::npos) << whole_from_0.out;
  EXPECT_EQ(without_path(whole_from_0), without_path(opening));

  Decoded whole_from_300 = decode({"--start", "300", file("long.wav")});
  Decoded closing = decode({file("closing.wav")});
  EXPECT_EQ(whole_from_300.status, 0) << whole_from_300.out << whole_from_300.err;
  EXPECT_NE(whole_from_300.out.find("ZIB logged 1336890"), std::string::npos) << whole_from_300.out;
  EXPECT_NE(whole_from_300.out.find("the line carried 1336890 (category 4)"), std::string::npos)
      << whole_from_300.out;
  EXPECT_EQ(without_path(whole_from_300), without_path(closing));

  // From beyond the end the line is silent.
  Decoded beyond = decode({"--start", "1e30", file("long.wav")});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_NE(beyond.out.find("ZIB logged Unknown after "), std::string::npos) << beyond.out;
  EXPECT_NE(beyond.out.find("the linear receiver found no number, reading no symbol"), std::string::npos)
      << beyond.out;
}

}  // namespace
}  // namespace zib::app::tools
