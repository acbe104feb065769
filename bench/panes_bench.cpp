// The phone-book pane's search on books of growing size, with the text only in the last record's
// last searched field: six DOS reads per record, so the time per search grows with the book and the
// time per record should stay flat. Beside it, the record drawing of the pane (one seek, six reads).
// Host time, through the simulated DOS on a host file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "support/records_fixture.h"
#include "zib/records/formats.h"
#include "zib/window/book_pane.h"

namespace zib::window {
namespace {

namespace book = records::book;

constexpr std::string_view kText = "Needle";

// A book of n records, sparse on the host: only the header and the last record's MEMO2 are
// written, the other records read as zero bytes, which hold no text.
void write_book(const std::filesystem::path& path, std::uint32_t n) {
  records::testing::Bytes header = records::testing::make_book({});
  for (int i = 0; i < 4; ++i) header[book::kCountOffset + i] = static_cast<std::uint8_t>(n >> (8 * i));
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0 || ::pwrite(fd, header.data(), book::kHeaderLength, 0) < 0 ||
      ::pwrite(fd, kText.data(), kText.size(), book::record_position(n - 1) + book::kFields[5].offset) < 0 ||
      ::ftruncate(fd, book::record_position(n)) != 0)
    throw std::runtime_error("cannot write the book");
  ::close(fd);
}

void BM_SearchBookToTheLastRecord(benchmark::State& bench) {
  auto n = static_cast<std::uint32_t>(bench.range(0));
  records::testing::RecordsPc pc;
  write_book(pc.file("notebook.dbf"), n);
  bool found = true;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    book_pane::set_up(cpu, st);
    std::copy(kText.begin(), kText.end(), st.search_text.begin());
    st.search_len = static_cast<std::uint8_t>(kText.size());
    for (auto _ : bench) found = found && book_pane::find_in_book(cpu, st);
  });
  if (!found || pc.state().record_pos != book::record_position(n - 1))
    bench.SkipWithError("the text was not found in the last record");
  bench.counters["records"] = n;
  bench.counters["per_record"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The search runs on the machine's CPU thread, so the time is wall-clock time.
BENCHMARK(BM_SearchBookToTheLastRecord)
    ->Arg(1'000)
    ->Arg(100'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_DrawRecord(benchmark::State& bench) {
  records::testing::RecordsPc pc;
  write_book(pc.file("notebook.dbf"), 1'000);
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    book_pane::set_up(cpu, st);
    st.record_pos = book::record_position(999);
    for (auto _ : bench) book_pane::draw_record(cpu, st);
  });
}
BENCHMARK(BM_DrawRecord)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zib::window

BENCHMARK_MAIN();
