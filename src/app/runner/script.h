// The words of a scenario script: a line split into words and quoted texts, and the values the
// commands take (times in seconds, numbers, signed values, on/off), each failing with a ScriptError
// that says what the word should have been.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

std::string lower(std::string_view s);

// Splits a line into words and quoted texts; a quoted text becomes code page 437 bytes.
std::vector<std::string> tokenize(std::string_view line);

double parse_seconds(const std::string& s);
pc::Ticks parse_time(const std::string& s);  // parse_seconds as master ticks
long parse_number(const std::string& s, int base = 10);
// A value that may be negative: a level in dBm0, a twist in dB, a frequency error in percent.
double parse_signed(const std::string& s);
bool parse_on_off(const std::string& s);

// A text as a script writes it: printable code page 437 as UTF-8, \" for a quote, other bytes as \xHH.
std::string as_text(std::string_view bytes);

}  // namespace zib::app::runner
