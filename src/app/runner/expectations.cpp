// The runner's expectations: "expect KIND ...", one row per kind. A failed one is counted and
// reported with what was expected and what was found, and the run goes on.
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/runner/scenario.h"

namespace zib::app::runner {

namespace {

void expect_screen(Scenario& r, const Step& s) {
  if (s.words.size() != 5) throw ScriptError{"expect screen ROW COLUMN \"TEXT\""};
  long row = parse_number(s.words[2]), col = parse_number(s.words[3]);
  const std::string& want = s.words[4];
  const auto& video = r.machine().video;
  long columns = video.columns();
  if (row >= video.rows() || col > columns || static_cast<long>(want.size()) > columns - col)
    throw ScriptError{"the text does not fit on the screen at " + s.words[2] + "," + s.words[3]};
  std::string found =
      video.row_text(static_cast<int>(row)).substr(static_cast<std::size_t>(col), want.size());
  r.check(s, found == want, "screen " + s.words[2] + "," + s.words[3], as_text(want), as_text(found));
}

// The attribute byte of COUNT cells from ROW, COLUMN (one cell without COUNT): bars and colours.
void expect_attribute(Scenario& r, const Step& s) {
  if (s.words.size() != 5 && s.words.size() != 6)
    throw ScriptError{"expect attribute ROW COLUMN HEX [COUNT]"};
  long row = parse_number(s.words[2]), col = parse_number(s.words[3]), want = parse_number(s.words[4], 16);
  long count = s.words.size() == 6 ? parse_number(s.words[5]) : 1;
  const auto& video = r.machine().video;
  long columns = video.columns();
  if (want > 0xFF) throw ScriptError{"an attribute is a byte"};
  if (row >= video.rows() || col >= columns || count < 1 || count > columns - col)
    throw ScriptError{"the cells do not fit on the screen at " + s.words[2] + "," + s.words[3]};
  std::string want_hex, found_hex;
  bool same = true;
  for (long i = 0; i < count; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", static_cast<unsigned>(want));
    want_hex += buf;
    std::uint8_t found = video.cell(static_cast<int>(row), static_cast<int>(col + i)).attr;
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", found);
    found_hex += buf;
    same = same && found == want;
  }
  r.check(s, same, "attribute " + s.words[2] + "," + s.words[3], want_hex, found_hex);
}

void expect_file(Scenario& r, const Step& s) {
  if (s.words.size() < 4)
    throw ScriptError{"expect file PATH size N | bytes OFFSET \"HEX\" | contents \"TEXT\" | missing"};
  const std::string& path = s.words[2];
  std::string how = lower(s.words[3]);
  auto at = r.dos().drive().resolve(path);
  std::string contents;
  bool exists = at.ok() && at.kind == pc::HostDrive::Kind::kFile;
  if (exists) {
    std::ifstream f(at.host, std::ios::binary);
    contents.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::string what = "file " + path;
  if (how == "missing") {
    if (s.words.size() != 4) throw ScriptError{"expect file PATH missing"};
    r.check(s, !exists, what, "no file", std::to_string(contents.size()) + " bytes");
    return;
  }
  if (s.words.size() != 5 && !(how == "bytes" && s.words.size() == 6))
    throw ScriptError{"wrong arguments for expect file ... " + how};
  if (!exists) {
    r.check(s, false, what, how, "no file");
    return;
  }
  if (how == "size") {
    long n = parse_number(s.words[4]);
    r.check(s, static_cast<long>(contents.size()) == n, what + " size", s.words[4],
            std::to_string(contents.size()));
  } else if (how == "contents") {
    r.check(s, contents == s.words[4], what + " contents", as_text(s.words[4]), as_text(contents));
  } else if (how == "bytes") {
    if (s.words.size() != 6) throw ScriptError{"expect file PATH bytes OFFSET \"HEX HEX ...\""};
    auto offset = static_cast<std::size_t>(parse_number(s.words[4]));
    std::string want_hex, found_hex;
    std::istringstream hex(s.words[5]);
    std::size_t n = 0;
    bool same = true;
    for (std::string b; hex >> b; ++n) {
      long v = parse_number(b, 16);
      if (v > 0xFF) throw ScriptError{shown_word(b) + " is not a byte"};
      char buf[8];
      std::snprintf(buf, sizeof buf, "%s%02X", n ? " " : "", static_cast<unsigned>(v));
      want_hex += buf;
      if (offset + n < contents.size()) {
        std::snprintf(buf, sizeof buf, "%s%02X", n ? " " : "",
                      static_cast<unsigned char>(contents[offset + n]));
        found_hex += buf;
        same = same && static_cast<unsigned char>(contents[offset + n]) == v;
      } else {
        found_hex += n ? " --" : "--";
        same = false;
      }
    }
    r.check(s, same, what + " bytes at " + s.words[4], want_hex, found_hex);
  } else {
    throw ScriptError{"expect file PATH size, bytes, contents or missing, not " + shown_word(s.words[3])};
  }
}

void expect_port(Scenario& r, const Step& s) {
  if (s.words.size() != 4) throw ScriptError{"expect port PORT VALUE (both hex)"};
  long port = parse_number(s.words[2], 16), value = parse_number(s.words[3], 16);
  if (port > 0xFFFF || value > 0xFF) throw ScriptError{"a port is 0 to FFFF and its value a byte"};
  std::uint8_t found = r.machine().ports.peek(static_cast<std::uint16_t>(port));
  char want[8], got[8];
  std::snprintf(want, sizeof want, "%02X", static_cast<unsigned>(value));
  std::snprintf(got, sizeof got, "%02X", found);
  r.check(s, found == value, "port " + s.words[2], want, got);
}

// With CALLS, also how many outgoing calls there have been so far: a redialled number makes one per
// attempt that got as far as its first digit.
void expect_dialled(Scenario& r, const Step& s) {
  if (s.words.size() != 3 && s.words.size() != 4) throw ScriptError{"expect dialled \"DIGITS\" [CALLS]"};
  std::optional<std::size_t> calls;
  if (s.words.size() == 4) calls = static_cast<std::size_t>(parse_number(s.words[3]));
  std::string found = r.line().last_dialled();
  r.check(s, found == s.words[2], "dialled", as_text(s.words[2]), as_text(found));
  if (calls) {
    std::size_t made = r.line().dialled().size();
    r.check(s, made == *calls, "outgoing calls", std::to_string(*calls), std::to_string(made));
  }
}

struct Expectation {
  std::string_view name;
  void (*check)(Scenario&, const Step&);
};
constexpr Expectation kExpectations[] = {
    {"screen", expect_screen}, {"attribute", expect_attribute}, {"file", expect_file},
    {"port", expect_port},     {"dialled", expect_dialled},
};

void expect(Scenario& r, const Step& s) {
  const auto* e = find_row(kExpectations, lower(s.words[1]));
  if (!e)
    throw ScriptError{"expect " + row_names(kExpectations, ", ", " or ") + ", not " + shown_word(s.words[1])};
  e->check(r, s);
}

// The words after "expect": the kind and up to four arguments.
constexpr Command kCommands[] = {
    {"expect", false, 2, 5, expect},
};

}  // namespace

std::span<const Command> expectation_commands() {
  return kCommands;
}

}  // namespace zib::app::runner
