// The scenario runner's language: timing, keys, expectations and how failures are reported.
#include "app/runner/runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/cp437.h"
#include "app/outputs/sound.h"
#include "phone/caller_audio.h"
#include "phone/exchange.h"
#include "support/temp_dir.h"

namespace zib::app {
namespace {

struct Run {
  int status;
  std::string output;
};

std::string as_hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += std::to_string(static_cast<unsigned char>(c)) + " ";
  return out;
}

Run run(std::string_view script) {
  std::ostringstream out;
  int status = run_script(script, "test.zs", out);
  return {status, out.str()};
}

TEST(Runner, KeyNames) {
  struct Case {
    std::string_view name;
    std::uint8_t scan, modifiers;
  };
  for (auto c :
       {Case{"Enter", pc::scan::kEnter, 0}, Case{"ctrl+alt+K", 0x25, pc::mod::kCtrl | pc::mod::kAlt},
        Case{"Shift+Tab", pc::scan::kTab, pc::mod::kShift}, Case{"F12", pc::scan::kF12, 0},
        Case{"PgDn", pc::scan::kPgDn, 0}, Case{"Alt+F10", pc::scan::kF10, pc::mod::kAlt},
        Case{"Del", pc::scan::kDel, 0}, Case{"?", 0x35, pc::mod::kShift}, Case{"+", 0x0D, pc::mod::kShift},
        Case{"NumLock", pc::scan::kNumLock, 0}, Case{"Pad8", pc::scan::kUp, 0},
        Case{"pad5", pc::scan::kCentre, 0}, Case{"Shift+Pad+", pc::scan::kPadPlus, pc::mod::kShift}}) {
    auto k = parse_key(c.name);
    ASSERT_TRUE(k) << c.name;
    EXPECT_EQ(k->scan, c.scan) << c.name;
    EXPECT_EQ(k->modifiers, c.modifiers) << c.name;
  }
  for (std::string_view bad : {"Hyper+K", "F13", "Enterr", "Ctrl+"}) EXPECT_FALSE(parse_key(bad)) << bad;
}

TEST(Runner, TextsAreCodePage437) {
  EXPECT_EQ(utf8_to_cp437("\u2554\u2550\u2557 C:\\ \u00FC"), "\xC9\xCD\xBB C:\\ \x81");
  EXPECT_EQ(cp437_to_utf8(std::string_view("\xC9\xCD\xBB\x01\x00!", 6)), "\u2554\u2550\u2557\u263A !");
  EXPECT_FALSE(utf8_to_cp437("\u20AC"));  // the euro sign came after this code page
  // Strictly UTF-8: no other byte sequence passes for a character.
  for (std::string_view bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xED\xA0\x80", "\x80",
                               "A\xBF", "\xC3", "\xE2\x95", "\xC3\x41", "\xF4\x90\x80\x80", "\xFF"}) {
    EXPECT_FALSE(utf8_to_cp437(bad)) << as_hex(bad);
    EXPECT_TRUE(utf8_fault(bad)) << as_hex(bad);
  }
  EXPECT_EQ(utf8_fault("ok \u2554 \xC0\xAF"), 7u);
  EXPECT_FALSE(utf8_fault("\U0001F600 \u00FC"));  // four bytes are UTF-8, though not code page 437
}

TEST(Runner, FailedExpectationsReportWhatWasExpectedAndFoundWithTheTime) {
  auto r =
      run("at 0.5 expect screen 0 0 \"C:\\>\"\n"
          "after 0.25 expect screen 0 0 \"D:\\>\"\n"
          "expect file C:\\ZIB\\ZIB.EXE size 1\n"
          "expect port 21 00\n"
          "expect attribute 0 0 07 3\n"
          "expect attribute 0 1 1F 2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            "test.zs:2: at 0.750 s: screen 0,0: expected \"D:\\>\", found \"C:\\>\"\n"
            "test.zs:3: at 0.750 s: file C:\\ZIB\\ZIB.EXE size: expected 1, found 64\n"
            "test.zs:4: at 0.750 s: port 21: expected 00, found FC\n"
            "test.zs:6: at 0.750 s: attribute 0,1: expected 1F 1F, found 07 07\n"
            "test.zs: 4 expectation(s) failed\n");
}

// Each script stops with status 2 and a message that starts with the line at fault.
struct ScriptError {
  std::string_view script, message;
};
void expect_script_errors(std::initializer_list<ScriptError> cases) {
  for (auto c : cases) {
    auto r = run(c.script);
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << r.output;
  }
}

TEST(Runner, MalformedScriptsStopWithTheirLine) {
  expect_script_errors(
      {{"at 1 screen\nat 0.5 screen\n", "test.zs:2: at \"0.5\" is earlier than the command before"},
       {"frobnicate\n", "test.zs:1: unknown command \"frobnicate\""},
       {"at 1 type \"x\"\nmachine XT\n", "test.zs:2: \"machine\" is a setting"},
       {"type \"unclosed\n", "test.zs:1: a text is not closed"},
       {"key Ctrl+Q Hyper+Q\n", "test.zs:1: unknown key \"Hyper+Q\""},
       {"expect screen 0 9223372036854775807 \"x\"\n", "test.zs:1: the text does not fit"},
       {"expect attribute 0 79 07 2\n", "test.zs:1: the cells do not fit"},
       {"expect attribute 0 0 107\n", "test.zs:1: an attribute is a byte"},
       {"at nan screen\n", "test.zs:1: \"nan\" is not a time in seconds"},
       {"after inf screen\n", "test.zs:1: \"inf\" is not a time in seconds"},
       {"at 1e300 screen\n", "test.zs:1: \"1e300\" s is past a century"}});
}

// Times no telephone line or PC could have, and words that must not reach the terminal as they
// are: each refused on its line, the word cut short and its control bytes escaped.
TEST(Runner, OutlandishTimesAndWordsAreRefusedWithAShortEscapedWord) {
  std::string long_word(100'000'000, 'x');
  std::string flood = "frobnicate" + long_word + "\n";
  expect_script_errors(
      {{"at 3155760001 screen\n", "test.zs:1: \"3155760001\" s is past a century"},
       {"at 3155760000 screen\nafter 1 screen\n", "test.zs:2: after \"1\" goes past a century"},
       {"at 1 run 1288343834224\n", "test.zs:1: \"1288343834224\" s is past a century"},
       {"call 2334567 ring-on 1288343834224 ring-off 1288343834224 rings 0\n",
        "test.zs:1: \"1288343834224\" s is past a century"},
       {"call 2334567 ring-on 1e-7 ring-off 0\n", "test.zs:1: a ring must last from 10 ms to 60 s"},
       {"call 2334567 ring-on 0.009\n", "test.zs:1: a ring must last from 10 ms to 60 s"},
       {"call 2334567 ring-on 61\n", "test.zs:1: a ring must last from 10 ms to 60 s"},
       {"call 2334567 ring-off 0.001\n", "test.zs:1: a ring's pause must be 0 or from 10 ms to 60 s"},
       {"call 2334567 wait 86401\n", "test.zs:1: the request wait must be at most a day"},
       {"call 2334567 talk 1e9\n", "test.zs:1: the talk must be at most a day"},
       {"call 2334567 rings 4294967297\n", "test.zs:1: \"4294967297\" is more than 1000"},
       {"call 2334567 frames 101\n", "test.zs:1: \"101\" is more than 100"},
       {"number 5 busy on 0.001 off 0.44\n", "test.zs:1: a busy burst must last from 10 ms to 60 s"},
       {"number * ringback on 1 off 0.000001\n", "test.zs:1: a ring-back burst's pause must be 0 or"},
       {"number 5 ringback answer 1001\n", "test.zs:1: \"1001\" is more than 1000"},
       {flood, "test.zs:1: unknown command \"frobnicatexxxxxxxxxxxxxxxxxxxxxx...\"\n"},
       {"frob\x1B[2Jnicate\n", "test.zs:1: unknown command \"frob\\x1B[2Jnicate\"\n"},
       {"key \xC2\x9B\n", "test.zs:1: unknown key \"\\xC2\\x9B\""},
       {"type \"\xC0\xAF\"\n", "test.zs:1: byte 7 of the line is not UTF-8"},
       {"at 1 type \"Z\u00FCrich \u20AC 5\"\n",
        "test.zs:1: \"\u20AC\" is not in code page 437, the PC's characters"},
       {"at 1 type \"\\x00\"\n", "test.zs:1: no key types \\x00"},
       {"# \xED\xA0\x80\n", "test.zs:1: byte 3 of the line is not UTF-8"},
       {"screen\nscreen \x80\n", "test.zs:2: byte 8 of the line is not UTF-8"}});
  // The whole message is one short line, whatever the word.
  auto r = run(flood);
  EXPECT_LT(r.output.size(), 100u);
}

TEST(Runner, LineCommandsCheckTheirArguments) {
  expect_script_errors(
      {{"call 2334567 category\n", "test.zs:1: call NUMBER takes its options as pairs"},
       {"call 2334567 colour red\n", "test.zs:1: unknown call option \"colour\""},
       {"call 23-45 category 1\n", "test.zs:1: caller's number must be digits"},
       {"call 2334567 start later\n", "test.zs:1: start answer or start request"},
       {"call audio\n", "test.zs:1: call audio FILE"},
       {"call audio none.wav\n", "test.zs:1: cannot open"},
       {"call 2334567 voice none.wav\n", "test.zs:1: cannot open"},
       {"call 2334567 level loud\n", "test.zs:1: \"loud\" is not a number"},
       {"call 2334567 rings 0 ring-on 0 ring-off 0\n", "test.zs:1: ringing needs a ring length"},
       {"handset drop\n", "test.zs:1: handset lift or handset replace"},
       {"number 123 engaged\n", "test.zs:1: number DIGITS busy|ringback|silence|dialtone"},
       {"number 12a busy\n", "test.zs:1: number to set must be digits"},
       {"expect dialled 1 2 3\n", "test.zs:1: expect dialled \"DIGITS\" [CALLS]"},
       {"expect dialled 1 two\n", "test.zs:1: \"two\" is not a number"},
       {"adapter analog\n", "test.zs:1: the adapter is rs232 or ideal, not \"analog\""},
       {"line-loop 12\n", "test.zs:1: the loop is 0 to 10 km, not \"12\""},
       {"line-loop far\n", "test.zs:1: \"far\" is not a number"},
       {"at 1 key Enter\nadapter ideal\n",
        "test.zs:2: \"adapter\" is a setting: it must come before the first timed command"}});
}

TEST(Runner, LineCommandsRunAndExpectDialledReportsWhatWasFound) {
  auto r = run(
      "line-seed 7\n"
      "at 0.5 call 2334567 category 1 rings 1 start answer frames 3 level -20 snr 25 error +1.5 twist -2\n"
      "number 0 busy on 0.44 off 0.44\n"
      "number * ringback answer 2 talk 5\n"
      "handset lift\n"
      "after 1 handset replace\n"
      "expect dialled \"\" 0\n"
      "expect dialled \"21\"\n"
      "expect dialled \"\" 1\n");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(r.output,
            "test.zs:8: at 1.500 s: dialled: expected \"21\", found \"\"\n"
            "test.zs:9: at 1.500 s: outgoing calls: expected 1, found 0\n"
            "test.zs: 2 expectation(s) failed\n");
}

// A call on a line that is not free never rings: the run says so and fails, as for an expectation,
// and goes on; a call on the free line after it rings.
TEST(Runner, ARefusedCallFailsTheRun) {
  auto r =
      run("at 0.5 handset lift\n"
          "call 2334567\n"
          "after 1 handset replace\n"
          "after 1 call 2334567 rings 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            "test.zs:2: at 0.500 s: call 2334567: expected the line free to ring, found the line busy: call "
            "refused\n"
            "test.zs: 1 expectation(s) failed\n");
}

// A character without a key goes in as a PC keyboard enters it, Alt and its code on the keypad, and
// reaches the prompt as that character.
TEST(Runner, TypedCharactersOutsideAsciiAreEnteredWithAltAndTheKeypad) {
  auto r =
      run("at 0.2 type \"echo Z\u00FCrich \u2554\u2550\"\n"
          "key Enter\n"
          "after 1 expect screen 1 0 \"Z\u00FCrich \u2554\u2550\"\n");
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(Runner, TypedTextReachesThePromptAndFilesCanBeChecked) {
  auto r =
      run("date 1995-03-05\n"
          "time 09:07:03\n"
          "at 0.2 type \"type \\\\zib\\\\zib.exe\"\n"
          "key Enter\n"
          "after 1 expect screen 1 0 \"ZIB: the code\"\n"
          "expect file C:\\zib\\zib.exe bytes 0 \"5A 49 42\"\n"
          "expect file C:\\zib\\zib.exe contents \"ZIB: the code of this program is built into the simulated "
          "PC.\\x0D\\x0A\\x1A\"\n"
          "expect file C:\\NONE.TXT missing\n"
          "fault read-error on\n"
          "type \"type \\\\zib\\\\zib.exe\"\n"
          "key Enter\n"
          "after 1 expect screen 5 0 \"C:\\>\"\n"
          "run 3\n"
          "screen\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("--- screen at 3.000 s (line 14) ---\nC:\\>type \\zib\\zib.exe\n"),
            std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace zib::app

namespace zib::app {
namespace {

// A recording of the exchange's number is the caller's side from the answer on: ZIB, seizing
// by itself, logs the number it carries and not the exchange's default one.
TEST(Runner, CallAudioPlaysARecordingAsTheCallersNumber) {
  test_support::TempDir dir("zib-call-audio");
  auto a = phone::make_caller_audio(phone::Exchange::frame("5551234", '1'), phone::Cadence::exchange,
                                    {.level_dbm0 = -10, .snr_db = 20}, 4, 3.0);
  write_wav(dir.path / "number.wav", phone::pcm16(a.samples), 8000);
  auto r =
      run("at 1 type \"ZIB 1\"\n"
          "key Enter\n"
          "after 2 call audio " +
          (dir.path / "number.wav").string() +
          " rings 0\n"
          "after 8 expect file C:\\ZIB\\ZIB.LOG size 68\n"
          "expect file C:\\ZIB\\ZIB.LOG bytes 20 \"35 35 35 31 32 33 34\"\n");
  EXPECT_EQ(r.status, 0) << r.output;
}

// The line's settings before power-on, and the receptions log: the call ZIB logs, with the symbols
// it stored and those the exchange sent.
TEST(Runner, LineSettingsAndTheReceptionsLog) {
  test_support::TempDir dir("zib-receptions");
  const auto log = dir.path / "receptions.txt";
  auto r =
      run("adapter ideal\n"
          "line-loop 3\n"
          "receptions " +
          log.string() +
          "\n"
          "at 1 type \"ZIB 1\"\n"
          "key Enter\n"
          "after 2 call 2334567 delay 0.042\n"
          "after 12 expect file C:\\ZIB\\ZIB.LOG size 68\n");
  EXPECT_EQ(r.status, 0) << r.output;
  std::ifstream in(log);
  std::string when, logged, number, stored, symbols, sent, frames;
  in >> when >> logged >> number >> stored >> symbols >> sent >> frames;
  EXPECT_EQ(logged + " " + stored + " " + sent, "logged stored sent");
  EXPECT_EQ(number.size(), 7u) << number;
  EXPECT_EQ(symbols.back(), 'C') << "the completing C is the last stored";
  EXPECT_NE(frames.find("C17654D32"), std::string::npos) << frames;
  EXPECT_FALSE(in >> when) << "one call, one line";
}

}  // namespace
}  // namespace zib::app
