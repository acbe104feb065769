// CSV as RFC 4180 has it (fields separated by commas, quoted when they hold a comma, a quote, a
// line break or spaces at either end, rows ended by CR LF), read and written by libcsv.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zib::app::tools {

void write_csv_row(std::ostream& out, const std::vector<std::string>& fields);

// The rows of a CSV text; blank lines are not rows. Spaces are part of a field, quoted or not.
// Throws CsvError for a malformed text (a quote inside an unquoted field, an unclosed quote).
struct CsvError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
std::vector<std::vector<std::string>> read_csv(std::string_view text);

}  // namespace zib::app::tools
