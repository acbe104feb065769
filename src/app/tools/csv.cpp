#include "app/tools/csv.h"

#include <csv.h>

namespace zib::app::tools {

namespace {

bool needs_quotes(std::string_view f) {
  return f.find_first_of(",\"\r\n") != std::string_view::npos ||
         (!f.empty() && (f.front() == ' ' || f.back() == ' ' || f.front() == '\t' || f.back() == '\t'));
}

struct Rows {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
};

void on_field(void* s, std::size_t n, void* data) {
  static_cast<Rows*>(data)->row.emplace_back(static_cast<const char*>(s), n);
}

void on_row(int, void* data) {
  auto* r = static_cast<Rows*>(data);
  r->rows.push_back(std::move(r->row));
  r->row.clear();
}

int no_space(unsigned char) {
  return 0;
}

}  // namespace

void write_csv_row(std::ostream& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out << ',';
    const std::string& f = fields[i];
    if (!needs_quotes(f)) {
      out << f;
      continue;
    }
    std::string quoted(2 * f.size() + 2, '\0');
    quoted.resize(csv_write(quoted.data(), quoted.size(), f.data(), f.size()));
    out << quoted;
  }
  out << "\r\n";
}

std::vector<std::vector<std::string>> read_csv(std::string_view text) {
  csv_parser p;
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) throw CsvError("cannot start the CSV parser");
  csv_set_space_func(&p, no_space);
  Rows r;
  const bool parsed = csv_parse(&p, text.data(), text.size(), on_field, on_row, &r) == text.size() &&
                      csv_fini(&p, on_field, on_row, &r) == 0;
  std::string why = parsed ? "" : csv_strerror(csv_error(&p));
  csv_free(&p);
  if (!parsed) throw CsvError(why + " in row " + std::to_string(r.rows.size() + 1));
  return r.rows;
}

}  // namespace zib::app::tools
