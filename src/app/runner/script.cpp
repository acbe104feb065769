#include "app/runner/script.h"

#include <charconv>
#include <cstdio>

#include "app/cp437.h"

namespace zib::app::runner {

std::vector<std::string> tokenize(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string text, run;
      auto flush = [&] {
        auto bytes = utf8_to_cp437(run);
        if (!bytes) {
          // The first character the code page lacks, named on its own (the line is UTF-8).
          std::string_view one;
          for (std::size_t at = 0;
               utf8_to_cp437(one = std::string_view(run).substr(at, decode_utf8(run, at)->length));)
            at += one.size();
          throw ScriptError{shown_word(one) + " is not in code page 437, the PC's characters"};
        }
        text += *bytes;
        run.clear();
      };
      for (++i;; ++i) {
        if (i >= line.size()) throw ScriptError{"a text is not closed with \""};
        if (line[i] == '"') break;
        // A backslash escapes only ", \ and \xHH, so DOS paths and prompts can be written as they are.
        unsigned v = 0;
        std::string_view rest = line.substr(i);
        if (rest.size() >= 2 && line[i] == '\\' && (rest[1] == '"' || rest[1] == '\\')) {
          run.push_back(rest[1]);
          ++i;
        } else if (rest.size() >= 4 && line[i] == '\\' && rest[1] == 'x' &&
                   std::from_chars(rest.data() + 2, rest.data() + 4, v, 16).ptr == rest.data() + 4) {
          flush();
          text.push_back(static_cast<char>(v));
          i += 3;
        } else {
          run.push_back(line[i]);
        }
      }
      flush();
      ++i;
      words.push_back(std::move(text));
    } else {
      std::size_t end = line.find_first_of(" \t\r#\"", i);
      if (end == std::string_view::npos) end = line.size();
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

double parse_seconds(const std::string& s) {
  auto v = values::seconds(s);
  if (!v) throw ScriptError{shown_word(s) + " is not a time in seconds"};
  if (!(*v <= kLongestRunSeconds)) throw ScriptError{shown_word(s) + " s is past a century"};
  return *v;
}

pc::Ticks parse_time(const std::string& s) {
  return pc::seconds(parse_seconds(s));
}

long parse_number(const std::string& s, int base) {
  auto n = values::whole_number(s, base);
  if (!n) throw ScriptError{shown_word(s) + " is not a " + (base == 16 ? "hex " : "") + "number"};
  return *n;
}

int parse_count(const std::string& s, int most) {
  long n = parse_number(s);
  if (n > most) throw ScriptError{shown_word(s) + " is more than " + std::to_string(most)};
  return static_cast<int>(n);
}

double parse_signed(const std::string& s) {
  auto v = values::signed_decimal(s);
  if (!v) throw ScriptError{shown_word(s) + " is not a number"};
  return *v;
}

bool parse_on_off(const std::string& s) {
  std::string v = lower(s);
  if (v == "on") return true;
  if (v == "off") return false;
  throw ScriptError{shown_word(s) + " is neither on nor off"};
}

std::string as_text(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b == '"') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += cp437_to_utf8(std::string_view(&c, 1));
    }
  }
  return out + "\"";
}

}  // namespace zib::app::runner
