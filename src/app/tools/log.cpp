#include "app/tools/log.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/cp437.h"
#include "app/tools/csv.h"
#include "app/tools/files.h"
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
    "partial.\n"
    "  FILE    the log (default: the terminal's drive, $XDG_DATA_HOME/zib/zib/zib.log, else\n"
    "          ~/.local/share/zib/zib/zib.log)\n"
    "  --csv   one CSV row per call, with the entry's number and a partial mark\n"
    "  --json  the same as a JSON array\n";

struct Entry {
  std::size_t index = 0;
  std::size_t bytes = 0;  // layout::kEntrySize for a whole entry
  std::string date, time, number, name;
  bool partial() const { return bytes < layout::kEntrySize; }
};

// Bytes [from, from + length) of the entry, as far as it has them, without trailing spaces.
std::string field(std::string_view e, std::size_t from, std::size_t length) {
  if (from >= e.size()) return {};
  std::string_view f = e.substr(from, length);
  while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
  return cp437_to_utf8(f);
}

std::vector<Entry> entries(std::string_view log) {
  std::vector<Entry> out;
  for (std::size_t at = 0; at < log.size(); at += layout::kEntrySize) {
    std::string_view e = log.substr(at, layout::kEntrySize);
    out.push_back({at / layout::kEntrySize, e.size(), field(e, 1, 9), field(e, 11, 8),
                   field(e, layout::kNumberOffset, layout::kNumberLength),
                   field(e, layout::kNameOffset, layout::kNameLength)});
  }
  return out;
}

void print_text(const std::vector<Entry>& es, const std::string& path, std::ostream& out) {
  if (es.empty()) out << "no calls logged in " << path << "\n";
  for (const Entry& e : es) {
    out << e.date << ' ' << e.time << "  " << e.number;
    if (!e.name.empty()) out << "  " << e.name;
    if (e.partial()) out << "  (partial entry: " << e.bytes << " of " << layout::kEntrySize << " bytes)";
    out << "\n";
  }
}

void print_csv(const std::vector<Entry>& es, std::ostream& out) {
  write_csv_row(out, {"entry", "date", "time", "number", "name", "partial"});
  for (const Entry& e : es)
    write_csv_row(out, {std::to_string(e.index), e.date, e.time, e.number, e.name, e.partial() ? "yes" : ""});
}

void print_json(const std::vector<Entry>& es, std::ostream& out) {
  nlohmann::json all = nlohmann::json::array();
  for (const Entry& e : es) {
    nlohmann::json j = {{"entry", e.index},   {"date", e.date}, {"time", e.time},
                        {"number", e.number}, {"name", e.name}, {"partial", e.partial()}};
    if (e.partial()) j["bytes"] = e.bytes;
    all.push_back(std::move(j));
  }
  out << all.dump(2) << "\n";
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
  if (path.empty()) path = default_zib_file("zib.log").string();
  if (path.empty()) return err << "zib log: neither XDG_DATA_HOME nor HOME is set: name the log\n", 2;

  std::error_code ec;
  std::ifstream f(path, std::ios::binary);
  if (!f || std::filesystem::is_directory(path, ec)) return err << "zib log: cannot open " << path << "\n", 2;
  const std::string log{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (f.bad()) return err << "zib log: cannot read " << path << "\n", 2;

  const std::vector<Entry> es = entries(log);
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
