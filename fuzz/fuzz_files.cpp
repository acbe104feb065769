// ZIB's phone-book lookup and log writer, and the host tools `zib book` and `zib log`, on arbitrary
// files: the first bytes of the input are the book, the rest the log. A call is recorded against
// them: the lookup ends, the log keeps every byte it had, a torn last entry is completed (the
// missing number bytes "?", the rest spaces) and one entry follows on an entry boundary, and the
// tools read both without a crash (AddressSanitizer watches every access).
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "app/tools/book.h"
#include "app/tools/log.h"
#include "support/records_fixture.h"
#include "zib/records/call_recorder.h"
#include "zib/records/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zib;
  if (size < 2) return 0;
  // The first two bytes say how much of the rest is the book, in units of 8 bytes.
  std::size_t book_size = std::min<std::size_t>(size - 2, (data[0] | data[1] << 8) * 8u);
  records::testing::Bytes book(data + 2, data + 2 + book_size), log(data + 2 + book_size, data + size);
  records::testing::RecordsPc pc;
  pc.put("notebook.dbf", book);
  pc.put("zib.log", log);
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    cpu.sti();
    records::testing::RecordsPc::receive(st, "2334567");
    records::record_call(cpu, st);
  });
  auto after = pc.get("zib.log");
  constexpr std::size_t kEntry = records::log_file::kEntrySize;
  const std::size_t whole = (log.size() + kEntry - 1) / kEntry * kEntry;
  if (after.size() != whole + kEntry || !std::equal(log.begin(), log.end(), after.begin())) std::abort();
  for (std::size_t at = log.size(); at < whole; ++at) {
    std::size_t in_entry = at % kEntry;
    bool number = in_entry >= records::log_file::kNumberOffset &&
                  in_entry < records::log_file::kNumberOffset + records::log_file::kNumberLength;
    if (after[at] != (number ? records::log_file::kUnreadDigit : ' ')) std::abort();
  }
  if (pc.get("notebook.dbf") != book) std::abort();

  std::ostringstream out, err;
  std::string book_path = pc.file("notebook.dbf").string(), log_path = pc.file("zib.log").string();
  std::string_view book_args[] = {"list", book_path};
  std::string_view log_args[] = {log_path};
  app::tools::book_main(book_args, out, err);
  app::tools::log_main(log_args, out, err);
  return 0;
}
