// The values the front ends share: each word taken or refused alike by zib's options, a script's
// settings and zib decode's options, and each front end saying so in its own words.
#include "app/values.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/runner/runner.h"
#include "app/terminal/options.h"
#include "app/tools/decode.h"
#include "support/temp_dir.h"

namespace zib::app {
namespace {

bool zib_takes(std::string_view option, std::string_view word) {
  return parse_options({option, word}).error.empty();
}

struct ScriptRun {
  int status;
  std::string output;
};
ScriptRun run(const std::string& script) {
  std::ostringstream out;
  int status = run_script(script, "test.zs", out);
  return {status, out.str()};
}

// zib decode stops at a value it refuses before it reads a recording; one it takes gets as far as
// the recording, which is not there.
bool decode_takes(std::string_view option, std::string_view word) {
  const test_support::TempDir dir{"zib-values"};
  const std::string missing = (dir.path / "missing.wav").string();
  std::vector<std::string_view> args{option, word, missing};
  std::ostringstream out, err;
  EXPECT_EQ(tools::decode_main(args, out, err), 2);
  return err.str().find("cannot open") != std::string::npos;
}

struct Case {
  std::string_view option, command, word;
  bool taken;
};

// The machine class, the date, the time of day, the adapter, the phosphor and the port: zib's
// option and the script's setting of the same name take the same words.
TEST(Values, ZibAndScriptsTakeTheSameWords) {
  const Case cases[] = {
      {"--machine", "machine", "XT", true},
      {"--machine", "machine", "at", true},
      {"--machine", "machine", "xT", true},
      {"--machine", "machine", "386", false},
      {"--date", "date", "1996-02-29", true},
      {"--date", "date", "2099-12-31", true},
      {"--date", "date", "1993-02-29", false},
      {"--date", "date", "1979-12-31", false},
      {"--date", "date", "2100-01-01", false},
      {"--date", "date", "1994-1-1", false},
      {"--date", "date", "+1994-01-01", false},
      {"--date", "date", " 1994-01-01", false},
      {"--time", "time", " 8:30", false},
      {"--time", "time", "08:30", true},
      {"--time", "time", "8:30", true},
      {"--time", "time", "8:3:0", true},
      {"--time", "time", "23:59:59", true},
      {"--time", "time", "0:00", true},
      {"--time", "time", "24:00", false},
      {"--time", "time", "12:60", false},
      {"--time", "time", "12:00:60", false},
      {"--time", "time", "008:30", false},
      {"--time", "time", "+8:30", false},
      {"--time", "time", "8:30:", false},
      {"--time", "time", "8", false},
      {"--time", "time", "8:30:00:00", false},
      {"--adapter", "adapter", "IDEAL", true},
      {"--adapter", "adapter", "rs232", true},
      {"--adapter", "adapter", "analog", false},
      {"--phosphor", "phosphor", "Green", true},
      {"--phosphor", "phosphor", "gray", true},
      {"--phosphor", "phosphor", "red", false},
      {"--port", "line-port", "4", true},
      {"--port", "line-port", "01", true},
      {"--port", "line-port", "0", false},
      {"--port", "line-port", "+1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zib_takes(c.option, c.word), c.taken) << c.option << " " << c.word;
    const ScriptRun r = run(std::string(c.command) + " \"" + std::string(c.word) + "\"\n");
    EXPECT_EQ(r.status == 0, c.taken) << c.command << " " << c.word << ": " << r.output;
  }
}

// zib decode's machine and adapter are zib's, and its start is a time in seconds as a script writes
// one after "at".
TEST(Values, ZibDecodeTakesTheSameWords) {
  const Case cases[] = {
      {"--machine", "", "xt", true},    {"--machine", "", "At", true},      {"--machine", "", "386", false},
      {"--adapter", "", "Ideal", true}, {"--adapter", "", "analog", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_takes(c.option, c.word), c.taken) << c.option << " " << c.word;
    EXPECT_EQ(zib_takes(c.option, c.word), c.taken) << c.option << " " << c.word;
  }
  for (const auto& [word, taken] : std::vector<std::pair<std::string_view, bool>>{{"1.5", true},
                                                                                  {"2e-1", true},
                                                                                  {"0", true},
                                                                                  {"+1", false},
                                                                                  {"0x10", false},
                                                                                  {" 1", false},
                                                                                  {"-1", false},
                                                                                  {"inf", false},
                                                                                  {"nan", false},
                                                                                  {"1e999", false},
                                                                                  {"", false}}) {
    EXPECT_EQ(decode_takes("--start", word), taken) << word;
    const ScriptRun r = run("at \"" + std::string(word) + "\" screen\n");
    EXPECT_EQ(r.status == 0, taken) << word << ": " << r.output;
  }
}

// The one change the shared parsers brought: a script's time may leave out the seconds, as zib's
// --time may, and the PC's clock starts there.
TEST(Values, AScriptsTimeMayLeaveOutTheSeconds) {
  const ScriptRun r =
      run("time 08:30\n"
          "at 0.2 type \"time\"\n"
          "key Enter\n"
          "after 1 expect screen 1 0 \"Current time is  8:30:0\"\n");
  EXPECT_EQ(r.status, 0) << r.output;
}

// Each front end says what it wanted in its own words; for the time both name H:M[:S].
TEST(Values, EachFrontEndNamesWhatItTakes) {
  EXPECT_EQ(parse_options({"--time", "24:00"}).error, "bad --time '24:00': expected H:M[:S]");
  EXPECT_EQ(run("time 24:00\n").output, "test.zs:1: \"24:00\" is not a time H:M[:S]\n");
  EXPECT_EQ(parse_options({"--date", "1994-1-1"}).error,
            "bad --date '1994-1-1': expected YYYY-MM-DD between 1980 and 2099");
  EXPECT_EQ(run("date 1994-1-1\n").output,
            "test.zs:1: \"1994-1-1\" is not a date YYYY-MM-DD from 1980 to 2099\n");
  EXPECT_EQ(parse_options({"--machine", "386"}).error, "bad --machine '386': expected AT or XT");
  EXPECT_EQ(run("machine 386\n").output, "test.zs:1: the machine is AT or XT, not \"386\"\n");
  EXPECT_EQ(run("line-port x\n").output, "test.zs:1: \"x\" is not a number\n");
  EXPECT_EQ(run("line-port 5\n").output, "test.zs:1: the line port is 1 to 4 (COM1 to COM4)\n");
  EXPECT_EQ(run("line-loop far\n").output, "test.zs:1: \"far\" is not a number\n");
  EXPECT_EQ(run("line-loop 12\n").output, "test.zs:1: the loop is 0 to 10 km, not \"12\"\n");
}

TEST(Values, OptionHelpKeepsItsColumn) {
  EXPECT_EQ(values::option_help("--port", "N", "COM port"), "  --port N         COM port\n");
  EXPECT_EQ(values::option_help("--line-sound", "FILE", "the line\nas WAV"),
            "  --line-sound FILE  the line\n                   as WAV\n");
  EXPECT_EQ(values::option_help("--mono", "", "monochrome"), "  --mono           monochrome\n");
}

}  // namespace
}  // namespace zib::app
