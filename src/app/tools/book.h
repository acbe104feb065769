// zib book list|export|import: ZIB's phone book, notebook.dbf, on the host.
//
//   zib book list [BOOK]                       the records as a table, every column under the
//                                              window's label and the field name
//   zib book export [BOOK] [--output CSV]      the records as CSV (standard output by default)
//   zib book import CSV [BOOK] [--replace]     CSV rows appended to the book, or in place of its
//                                              records
//
// The book is the dBASE III table of the records code (zib/records/formats.h): nine character
// fields in 235-byte records after a 321-byte header, and one trailing byte. A file of another
// structure is refused rather than read as if it were one. The CSV has a header row naming its
// columns: "deleted" (empty for a record in use, "*" for one marked deleted, any other flag byte as
// its code page 437 character) and the field names, in any order and any case; a column left out
// is filled with spaces. Text is UTF-8 in the CSV and code page 437 in the book; fields are
// exported without the spaces that fill them up, and filled up again on import.
//
// An import checks every row before it writes anything: a row with a field longer than the field,
// a character that code page 437 lacks or the wrong number of columns is refused with its row
// number, and the book is left as it was; a PHONE that is not seven digits is taken with a warning
// naming its row, since a call finds its record by seven digits. The new book is written beside the old one
// and put in its place in one rename, keeping the header (its date of last update included, which ZIB never
// changes either), the descriptors and the trailing byte; only the record count changes. So an
// export imported with --replace gives the same bytes back. A book that does not exist yet starts
// as the one ZIB's installer writes.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace zib::app::tools {

// Returns the exit status: 0, or 2 for a wrong command line, a file that cannot be read or
// written, a book of another structure or a CSV row that is refused.
int book_main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace zib::app::tools
