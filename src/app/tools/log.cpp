#include "app/tools/log.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/cp437.h"
#include "app/drive.h"
#include "app/tools/csv.h"
#include "app/tools/files.h"
#include "zib/core/resident_state.h"
#include "zib/records/formats.h"

namespace zib::app::tools {

namespace {

namespace layout = records::log_file;

constexpr const char* kUsage = "usage: zib log [--csv | --json] [FILE]";
// What --help adds to the usage: a person who has only the program learns from it where the log is
// taken from and what the forms hold.
constexpr const char* kHelp =
    "Shows ZIB's call log (zib.log, 68-byte entries) one line per call, names in UTF-8. The file is\n"
    "read as it stands, so it can be read while ZIB runs; an entry cut short at the end is shown as\n"
    "partial, and one that does not read as a call (no stamp \" dd-Mon-yy hh:mm:ss \" and number) is\n"
    "marked; a file with no call in it at all is refused as no call log. A zib.log not there yet in\n"
    "a folder that is there means no calls logged yet.\n"
    "  FILE    the log (default: the terminal's drive, $XDG_DATA_HOME/zib/zib/zib.log, else\n"
    "          ~/.local/share/zib/zib/zib.log)\n"
    "  --csv   one CSV row per call, with the entry's number, the stamp also as ISO 8601 (years\n"
    "          80-99 as 19xx, 00-79 as 20xx; empty where the stamp is no date) and the marks\n"
    "  --json  the same as a JSON array\n";

struct Entry {
  std::size_t index = 0;
  std::size_t bytes = 0;  // layout::kEntrySize for a whole entry
  std::string date, time, number, name;
  std::string iso;  // the stamp as ISO 8601, empty when it is no date and time
  bool call = false;
  bool partial() const { return bytes < layout::kEntrySize; }
};

// Bytes [from, from + length) of the entry, as far as it has them, without trailing spaces.
std::string field(std::string_view e, std::size_t from, std::size_t length) {
  if (from >= e.size()) return {};
  std::string_view f = e.substr(from, length);
  while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
  return cp437_to_utf8(f);
}

// The stamp and number as ZIB writes them: "9" a digit, "*" a month's letter (any byte: a month
// that does not read is still a call), the rest as it stands; then the number, "Unknown" or digits,
// "?" for a digit not read and spaces.
constexpr std::string_view kStampForm = " 99-***-99 99:99:99 ";
constexpr std::string_view kFailedNumber = "Unknown";

// Whether the bytes the entry has, as far as it has them, read as a call.
bool reads_as_call(std::string_view e) {
  for (std::size_t i = 0; i < e.size() && i < kStampForm.size(); ++i) {
    const char want = kStampForm[i];
    if (want == '9' ? !std::isdigit(static_cast<unsigned char>(e[i])) : want != '*' && e[i] != want)
      return false;
  }
  if (e.size() <= layout::kNumberOffset) return true;
  const std::string_view number = e.substr(layout::kNumberOffset, layout::kNumberLength);
  const bool failed = kFailedNumber.starts_with(number);
  const bool digits = std::all_of(number.begin(), number.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '?' || c == ' ';
  });
  const std::size_t after = layout::kNumberOffset + layout::kNumberLength;
  return (failed || digits) && (e.size() <= after || e[after] == ' ');
}

// "18-Aug-94" and "10:12:03" as "1994-08-18T10:12:03"; empty for a stamp that is no date and time.
std::string iso_stamp(std::string_view e, const std::string& month_names) {
  if (e.size() < kStampForm.size() || !reads_as_call(e.substr(0, kStampForm.size()))) return {};
  auto two = [&](std::size_t at) { return (e[at] - '0') * 10 + (e[at + 1] - '0'); };
  const std::size_t month = month_names.find(e.substr(4, 3));
  if (month == std::string::npos || month % 3) return {};
  const int yy = two(8);
  const std::chrono::year_month_day date{std::chrono::year{yy >= 80 ? 1900 + yy : 2000 + yy},
                                         std::chrono::month{static_cast<unsigned>(month / 3 + 1)},
                                         std::chrono::day{static_cast<unsigned>(two(1))}};
  if (!date.ok() || two(11) > 23 || two(14) > 59 || two(17) > 59) return {};
  char iso[48];
  std::snprintf(iso, sizeof iso, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), two(11), two(14),
                two(17));
  return iso;
}

std::vector<Entry> entries(std::string_view log) {
  const core::ResidentState zib{};
  const std::string month_names(zib.month_names.begin(), zib.month_names.end());
  std::vector<Entry> out;
  for (std::size_t at = 0; at < log.size(); at += layout::kEntrySize) {
    std::string_view e = log.substr(at, layout::kEntrySize);
    out.push_back({at / layout::kEntrySize, e.size(), field(e, 1, 9), field(e, 11, 8),
                   field(e, layout::kNumberOffset, layout::kNumberLength),
                   field(e, layout::kNameOffset, layout::kNameLength), iso_stamp(e, month_names),
                   reads_as_call(e)});
  }
  return out;
}

void print_text(const std::vector<Entry>& es, const std::string& path, std::ostream& out) {
  if (es.empty()) out << "no calls logged in " << path << "\n";
  for (const Entry& e : es) {
    out << e.date << ' ' << e.time << "  " << e.number;
    if (!e.name.empty()) out << "  " << e.name;
    if (!e.call) out << "  (not a call entry)";
    if (e.partial()) out << "  (partial entry: " << e.bytes << " of " << layout::kEntrySize << " bytes)";
    out << "\n";
  }
}

void print_csv(const std::vector<Entry>& es, std::ostream& out) {
  write_csv_row(out, {"entry", "date", "time", "iso8601", "number", "name", "partial", "not_a_call"});
  for (const Entry& e : es)
    write_csv_row(out, {std::to_string(e.index), e.date, e.time, e.iso, e.number, e.name,
                        e.partial() ? "yes" : "", e.call ? "" : "yes"});
}

void print_json(const std::vector<Entry>& es, std::ostream& out) {
  nlohmann::json all = nlohmann::json::array();
  for (const Entry& e : es) {
    nlohmann::json j = {{"entry", e.index},     {"date", e.date}, {"time", e.time},
                        {"number", e.number},   {"name", e.name}, {"partial", e.partial()},
                        {"not_a_call", !e.call}};
    if (!e.iso.empty()) j["iso8601"] = e.iso;
    if (e.partial()) j["bytes"] = e.bytes;
    all.push_back(std::move(j));
  }
  out << all.dump(2) << "\n";
}

// A zib.log (in any case) that is not there yet, in a folder that is: ZIB makes it with the first
// call it logs.
bool log_not_made_yet(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec) || ec) return false;
  std::string name = path.filename().string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  return name == zib_file_name(core::kLogPath) && std::filesystem::is_directory(folder, ec);
}

}  // namespace

int log_main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  enum class Form { text, csv, json } form = Form::text;
  std::string path;
  for (std::string_view a : args) {
    if (a == "--csv" || a == "--json") {
      if (form != Form::text) return err << "zib log: give one of --csv and --json\n", 2;
      form = a == "--csv" ? Form::csv : Form::json;
    } else if (a == "--help") {
      out << kUsage << "\n" << kHelp;
      return 0;
    } else if (a.starts_with("-") || !path.empty()) {
      return err << kUsage << "\n", 2;
    } else {
      path = a;
    }
  }
  if (path.empty()) path = default_zib_file(zib_file_name(core::kLogPath)).string();
  if (path.empty()) return err << "zib log: neither XDG_DATA_HOME nor HOME is set: name the log\n", 2;

  std::error_code ec;
  std::vector<Entry> es;
  if (log_not_made_yet(path)) {
    if (form == Form::text) return out << "no calls logged yet (" << path << " is not there yet)\n", 0;
  } else {
    std::ifstream f(path, std::ios::binary);
    if (!f || std::filesystem::is_directory(path, ec))
      return err << "zib log: cannot open " << path << "\n", 2;
    const std::string log{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (f.bad()) return err << "zib log: cannot read " << path << "\n", 2;
    es = entries(log);
    if (!es.empty() && std::none_of(es.begin(), es.end(), [](const Entry& e) { return e.call; }))
      return err << "zib log: " << path
                 << " is not a call log: no entry in it reads as a call (\" dd-Mon-yy hh:mm:ss \" and a "
                    "number)\n",
             2;
  }
  switch (form) {
    case Form::text:
      print_text(es, path, out);
      break;
    case Form::csv:
      print_csv(es, out);
      break;
    case Form::json:
      print_json(es, out);
      break;
  }
  return 0;
}

}  // namespace zib::app::tools
