// The words of a scenario script: a line split into words and quoted texts, and the values the
// commands take (times in seconds, numbers, signed values, on/off), each failing with a ScriptError
// that says what the word should have been. The words are read as the other front ends read them
// (app/values.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/cp437.h"
#include "app/values.h"
#include "pc/clock.h"

namespace zib::app::runner {

struct ScriptError {
  std::string message;
};

// One command of a script at the time it runs, with its arguments.
struct Step {
  int line = 0;
  pc::Ticks when = 0;
  std::vector<std::string> words;  // the command and its arguments
};

using values::lower;

// Splits a line into words and quoted texts; a quoted text becomes code page 437 bytes.
std::vector<std::string> tokenize(std::string_view line);

// The latest time a script can name: a century of virtual time. An idle PC reaches 2^64 master
// ticks only after some 40,000 years, so no sum of two script times can wrap the clock.
inline constexpr double kLongestRunSeconds = 100 * 365.25 * 24 * 3600;

double parse_seconds(const std::string& s);
pc::Ticks parse_time(const std::string& s);  // parse_seconds as master ticks
long parse_number(const std::string& s, int base = 10);
// A number from 0 to `most`, for the counts of a command (rings, frames).
int parse_count(const std::string& s, int most);
// A value that may be negative: a level in dBm0, a twist in dB, a frequency error in percent.
double parse_signed(const std::string& s);
bool parse_on_off(const std::string& s);

// A word of the script for a message (app/cp437.h).
using app::shown_word;

// A text as a script writes it: printable code page 437 as UTF-8, \" for a quote, other bytes as \xHH.
std::string as_text(std::string_view bytes);

}  // namespace zib::app::runner
