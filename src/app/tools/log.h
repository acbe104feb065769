// zib log [--csv | --json] [FILE]: the call log on the host, one line per entry.
//
// zib.log is a bare run of 68-byte entries, each a stamp " dd-Mon-yy hh:mm:ss ", the 7-character
// number, a space and 40 characters of name or annotation in code page 437. The file is read once,
// as it stands, without a lock: ZIB appends while it runs, so an entry it is writing at that
// moment, or one cut short by a full disk, is a partial entry at the end and is shown as such.
// Texts come out as UTF-8, names without the spaces that fill them up. An entry that does not read
// as one of ZIB's (its stamp and number) is shown marked, and a file with none that does is no call
// log at all; CSV and JSON give the stamp also in ISO 8601.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace zib::app::tools {

// Returns the exit status: 0 (a zib.log not made yet in a folder that is there is a log of no
// calls), or 2 for a wrong command line, a log that cannot be read or a file that is no call log.
int log_main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace zib::app::tools
