#include "app/tools/book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cp437.h"
#include "app/drive.h"
#include "app/tools/csv.h"
#include "app/tools/files.h"
#include "zib/core/default_book.h"
#include "zib/core/resident_state.h"
#include "zib/records/formats.h"
#include "zib/window/book_pane.h"

namespace zib::app::tools {

namespace {

namespace layout = records::book;
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: zib book list [BOOK]\n"
    "       zib book export [BOOK] [--output CSV]\n"
    "       zib book import CSV [BOOK] [--replace]\n";
// What --help adds to the usage: where the book is taken from and what an import checks.
constexpr const char* kHelp =
    "Works on ZIB's phone book (notebook.dbf, dBASE III). BOOK defaults to the terminal's drive,\n"
    "$XDG_DATA_HOME/zib/zib/notebook.dbf, else ~/.local/share/zib/zib/notebook.dbf.\n"
    "  list     every record as a table under the window's labels and the field names,\n"
    "           deleted ones marked\n"
    "  export   the records as CSV (UTF-8, a deleted column and the nine fields), to standard\n"
    "           output or --output CSV\n"
    "  import   CSV rows whose header names the columns, in any order; appended, or with\n"
    "           --replace in place of the records. Every row is checked first: one longer than\n"
    "           its field, with a character code page 437 lacks or with the wrong number of\n"
    "           columns is refused, naming its row, and the book is left as it was. A PHONE that\n"
    "           is not seven digits is imported with a warning naming its row.\n";
constexpr std::uint8_t kDeletedFlag = '*';
constexpr char kTerminator = 0x0D;
constexpr std::size_t kNameSize = 11;  // a descriptor's field name, filled up with NULs
constexpr std::size_t kTypeAt = 11, kLengthAt = 16;

struct Failure {
  std::string message;
};

std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1])
                                                                           << 8);
}

// A book as read: its bytes, the whole records in it and whether the trailing byte follows them.
struct Book {
  std::string bytes;
  std::size_t records = 0;
  bool trailing = false;

  std::size_t record_at(std::size_t k) const { return layout::kHeaderLength + layout::kRecordLength * k; }
  std::uint8_t flag(std::size_t k) const { return static_cast<std::uint8_t>(bytes[record_at(k)]); }
  std::string_view field(std::size_t k, const layout::Field& f) const {
    return std::string_view(bytes).substr(record_at(k) + 1 + f.offset, f.length);
  }
};

// Why the bytes are not a book of ZIB's structure, or empty when they are.
std::string structure_fault(const std::string& b) {
  if (b.size() < layout::kHeaderLength) return "it is too short for the header of a phone book";
  if (le16(b, 8) != layout::kHeaderLength || le16(b, 10) != layout::kRecordLength)
    return "its header and record lengths are not ZIB's (321 and 235)";
  for (std::size_t k = 0; k < layout::kFields.size(); ++k) {
    const layout::Field& f = layout::kFields[k];
    const std::size_t d = 32 + layout::kDescriptorSize * k;
    std::string name(f.name);
    name.resize(kNameSize, '\0');
    if (b.compare(d, kNameSize, name) != 0 || b[d + kTypeAt] != 'C' ||
        static_cast<std::uint8_t>(b[d + kLengthAt]) != f.length)
      return "field " + std::to_string(k + 1) + " is not " + std::string(f.name) + ", characters, " +
             std::to_string(f.length) + " long";
  }
  if (b[layout::kHeaderLength - 1] != kTerminator) return "its field descriptors do not end where ZIB's do";
  if ((b.size() - layout::kHeaderLength) % layout::kRecordLength > 1)
    return "it ends in a record cut short (" + std::to_string(b.size()) + " bytes)";
  return {};
}

Book load_book(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f || fs::is_directory(path)) throw Failure{"cannot open " + path.string()};
  Book b;
  b.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) throw Failure{"cannot read " + path.string()};
  if (std::string why = structure_fault(b.bytes); !why.empty())
    throw Failure{path.string() + " is not ZIB's phone book: " + why};
  b.records = (b.bytes.size() - layout::kHeaderLength) / layout::kRecordLength;
  b.trailing = (b.bytes.size() - layout::kHeaderLength) % layout::kRecordLength == 1;
  return b;
}

// dBASE tools and ZIB go by different counts when the header disagrees with the size: say so.
void warn_count(const Book& b, const fs::path& path, std::ostream& err) {
  if (le32(b.bytes, layout::kCountOffset) != b.records)
    err << "zib book: " << path.string() << ": the header counts " << le32(b.bytes, layout::kCountOffset)
        << " records, the file holds " << b.records << "\n";
}

std::string trimmed(std::string_view f) {
  while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
  return cp437_to_utf8(f);
}

std::string flag_text(std::uint8_t flag) {
  if (flag == layout::kValidFlag) return "";
  if (flag == kDeletedFlag) return "*";
  return std::string(cp437_utf8(flag));
}

std::size_t display_width(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The label the window's book pane shows a field under ("Phone", "Descr."), "" for one it does not
// show.
std::string window_label(const layout::Field& f) {
  static const core::ResidentState zib{};
  for (const window::book_pane::ShownField& shown : window::book_pane::kShownFields) {
    if (shown.field.name != f.name) continue;
    std::string_view label((zib.*shown.label).data(), (zib.*shown.label).size());
    label = label.substr(0, label.find('$'));
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.remove_suffix(1);
    return std::string(label);
  }
  return {};
}

int list(const fs::path& path, std::ostream& out, std::ostream& err) {
  const Book b = load_book(path);
  warn_count(b, path, err);
  // Two header rows: the window's labels, then the dBASE field names.
  std::vector<std::vector<std::string>> rows{{"#", ""}, {"", ""}};
  for (const layout::Field& f : layout::kFields) {
    rows[0].push_back(window_label(f));
    rows[1].emplace_back(f.name);
  }
  const std::string deleted = "deleted";
  for (std::size_t k = 0; k < b.records; ++k) {
    std::uint8_t flag = b.flag(k);
    std::string status = flag == layout::kValidFlag ? ""
                         : flag == kDeletedFlag     ? deleted
                                                    : "flag " + flag_text(flag);
    std::vector<std::string> row{std::to_string(k), status};
    for (const layout::Field& f : layout::kFields) row.push_back(trimmed(b.field(k, f)));
    rows.push_back(std::move(row));
  }
  // Every column, empty or not, as wide as its widest entry, so the columns stand where they stand
  // whatever the records hold; the status column as wide as its longest word.
  std::vector<std::size_t> width(rows[0].size());
  width[1] = deleted.size();
  for (const auto& r : rows)
    for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], display_width(r[c]));
  for (const auto& r : rows) {
    std::string line;
    for (std::size_t c = 0; c < r.size(); ++c) {
      line += r[c];
      line.append(width[c] - display_width(r[c]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
  return 0;
}

void export_csv(const Book& b, std::ostream& out) {
  std::vector<std::string> header{"deleted"};
  for (const layout::Field& f : layout::kFields) header.emplace_back(f.name);
  write_csv_row(out, header);
  for (std::size_t k = 0; k < b.records; ++k) {
    std::vector<std::string> row{flag_text(b.flag(k))};
    for (const layout::Field& f : layout::kFields) row.push_back(trimmed(b.field(k, f)));
    write_csv_row(out, row);
  }
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The first character of a UTF-8 text that code page 437 has no place for (or a broken sequence).
std::string unmappable(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::string_view one = text.substr(i, n);
    if (!utf8_to_cp437(one)) return std::string(one);
    i += n;
  }
  return {};
}

std::string count_of(std::size_t n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// A PHONE that ZIB can match: seven digits, as a call brings them.
bool seven_digits(std::string_view phone) {
  while (!phone.empty() && phone.back() == ' ') phone.remove_suffix(1);
  return phone.size() == 7 &&
         std::all_of(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The records of the CSV rows, every row checked before any is taken; what is taken but worth a
// word goes into `warnings`.
std::string records_from_csv(const std::string& text, const std::string& name,
                             std::vector<std::string>& warnings) {
  std::vector<std::vector<std::string>> rows;
  try {
    rows = read_csv(text);
  } catch (const CsvError& e) {
    throw Failure{name + ": " + e.what()};
  }
  if (rows.empty()) throw Failure{name + ": no header row (deleted, PHONE, LAST, NAME, ...)"};

  // Column c of the CSV goes to field columns[c], -1 for the deletion flag.
  std::vector<int> columns;
  for (const std::string& h : rows[0]) {
    const std::string u = upper(h);
    int col = -2;
    if (u == "DELETED") col = -1;
    for (std::size_t k = 0; k < layout::kFields.size(); ++k)
      if (u == layout::kFields[k].name) col = static_cast<int>(k);
    if (col == -2) throw Failure{name + ": row 1: " + shown_word(h) + " is not a column of the book"};
    if (std::find(columns.begin(), columns.end(), col) != columns.end())
      throw Failure{name + ": row 1: the column " + shown_word(h) + " comes twice"};
    columns.push_back(col);
  }

  std::string records;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::string where = name + ": row " + std::to_string(r + 1);
    if (rows[r].size() != columns.size())
      throw Failure{where + " has " + count_of(rows[r].size(), "field") + " where the header names " +
                    count_of(columns.size(), "column")};
    std::string rec(layout::kRecordLength, ' ');
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::string& v = rows[r][c];
      std::optional<std::string> bytes = utf8_to_cp437(v);
      const std::string column = columns[c] < 0 ? "deleted" : std::string(layout::kFields[columns[c]].name);
      if (!bytes)
        throw Failure{where + ": " + column + " holds " + shown_word(unmappable(v)) +
                      ", which code page 437 lacks"};
      if (columns[c] < 0) {
        if (bytes->size() > 1)
          throw Failure{where + ": deleted is " + shown_word(v) + ": give * or leave it empty"};
        if (bytes->size() == 1) rec[0] = (*bytes)[0];
        continue;
      }
      const layout::Field& f = layout::kFields[columns[c]];
      if (bytes->size() > f.length)
        throw Failure{where + ": " + column + " is " + std::to_string(bytes->size()) +
                      " characters, the field holds " + std::to_string(f.length)};
      rec.replace(1 + f.offset, bytes->size(), *bytes);
      if (&f == &layout::kPhone && bytes->find_first_not_of(' ') != std::string::npos &&
          !seven_digits(*bytes))
        warnings.push_back(
            where + ": PHONE " + shown_word(v) +
            " is not seven digits; imported as it is, but a call is found by its seven digits");
    }
    records += rec;
  }
  return records;
}

// Writes the whole file beside the old one and renames it into place, so that a reader (ZIB
// among them) sees the old book or the new one, never half of each. A symbolic link is followed:
// the book it names is replaced, the link stays.
void replace_file(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::path target = path;
  if (fs::symlink_status(path, ec).type() == fs::file_type::symlink) {
    target = fs::weakly_canonical(path, ec);
    if (ec) throw Failure{"cannot follow " + path.string() + ": " + ec.message()};
  }
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  if (target.parent_path().empty()) tmp = "." + target.filename().string() + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw Failure{"cannot write beside " + target.string() + ": " + std::strerror(errno)};
  mode_t mode = existed ? (old.st_mode & 07777) : 0644;
  if (!existed) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  const int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
    const int e = ok ? errno : saved;
    ::unlink(tmp.c_str());
    throw Failure{"cannot write " + target.string() + ": " + std::strerror(e)};
  }
}

int import_csv(const fs::path& csv, const fs::path& path, bool replace, std::ostream& out,
               std::ostream& err) {
  std::ifstream f(csv, std::ios::binary);
  if (!f || fs::is_directory(csv)) throw Failure{"cannot open " + csv.string()};
  std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // spreadsheets mark UTF-8 with a BOM
  std::vector<std::string> warnings;
  const std::string records = records_from_csv(text, csv.string(), warnings);
  const std::size_t added = records.size() / layout::kRecordLength;

  Book b;
  std::error_code ec;
  if (fs::exists(path, ec)) {
    b = load_book(path);
    warn_count(b, path, err);
  } else {
    b.bytes.assign(core::kDefaultBook.begin(), core::kDefaultBook.end());
    b.records = 1;
    b.trailing = true;
  }
  const std::size_t kept = replace ? 0 : b.records;
  if (kept + added == 0)
    throw Failure{csv.string() +
                  " has no rows: a book keeps at least one record, the page ZIB shows for a "
                  "number it does not find"};
  const char trailing = b.trailing ? b.bytes.back() : static_cast<char>(layout::kValidFlag);
  std::string book = b.bytes.substr(0, b.record_at(kept)) + records + trailing;
  const auto count = static_cast<std::uint32_t>(kept + added);
  for (std::size_t i = 0; i < 4; ++i) book[layout::kCountOffset + i] = static_cast<char>(count >> (8 * i));
  replace_file(path, book);
  for (const std::string& w : warnings) err << "zib book: " << w << "\n";
  out << path.string() << ": " << added << (added == 1 ? " record " : " records ")
      << (replace ? "in place of the old, " : "added, ") << count << " in the book\n";
  return 0;
}

fs::path default_book() {
  fs::path p = default_zib_file(zib_file_name(core::kNotebookPath));
  if (p.empty()) throw Failure{"neither XDG_DATA_HOME nor HOME is set: name the book"};
  return p;
}

}  // namespace

int book_main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return err << kUsage, 2;
  if (args[0] == "--help") return out << kUsage << kHelp, 0;
  const std::string_view command = args[0];
  std::vector<std::string> paths;
  std::string output;
  bool replace = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--replace" && command == "import") {
      replace = true;
    } else if ((a == "--output" || a == "-o") && command == "export" && i + 1 < args.size()) {
      output = args[++i];
    } else if (a.starts_with("-") && a.size() > 1) {
      return err << "zib book: " << a << " is not an option of " << command << "\n" << kUsage, 2;
    } else {
      paths.emplace_back(a);
    }
  }
  try {
    if (command == "list" && paths.size() <= 1)
      return list(paths.empty() ? default_book() : fs::path(paths[0]), out, err);
    if (command == "export" && paths.size() <= 1) {
      const fs::path path = paths.empty() ? default_book() : fs::path(paths[0]);
      const Book b = load_book(path);
      warn_count(b, path, err);
      if (output.empty()) {
        export_csv(b, out);
        return 0;
      }
      std::ostringstream csv;
      export_csv(b, csv);
      replace_file(output, csv.str());
      return 0;
    }
    if (command == "import" && (paths.size() == 1 || paths.size() == 2))
      return import_csv(paths[0], paths.size() == 2 ? fs::path(paths[1]) : default_book(), replace, out, err);
  } catch (const Failure& f) {
    err << "zib book: " << f.message << "\n";
    return 2;
  }
  err << kUsage;
  return 2;
}

}  // namespace zib::app::tools
