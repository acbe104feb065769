// The phone-book lookup on books of growing size, with the caller in the last record: one seek and
// one 15-byte DOS read per record, so the time per lookup grows with the book and the time per
// record should stay flat. Host time, through the simulated DOS on a host file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "support/records_fixture.h"
#include "zib/records/book_lookup.h"
#include "zib/records/dos_file.h"
#include "zib/records/formats.h"

namespace zib::records {
namespace {

constexpr std::string_view kNumber = "7654321";

// A book of n records, sparse on the host: only the header and the last record's PHONE are
// written, the other records read as zero bytes, which match no number.
void write_book(const std::filesystem::path& path, std::uint32_t n) {
  testing::Bytes header = testing::make_book({});
  for (int i = 0; i < 4; ++i) header[book::kCountOffset + i] = static_cast<std::uint8_t>(n >> (8 * i));
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0 || ::pwrite(fd, header.data(), book::kHeaderLength, 0) < 0 ||
      ::pwrite(fd, kNumber.data(), kNumber.size(), book::record_position(n - 1)) < 0 ||
      ::ftruncate(fd, book::record_position(n)) != 0)
    throw std::runtime_error("cannot write the book");
  ::close(fd);
}

void BM_LookupNumberInLastRecord(benchmark::State& bench) {
  auto n = static_cast<std::uint32_t>(bench.range(0));
  testing::RecordsPc pc;
  write_book(pc.file("notebook.dbf"), n);
  bool found = true;
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    auto h = open_book(cpu, st);
    if (!h) throw std::runtime_error("cannot open the book");
    st.last_record_pos = book::last_record_position(*dos::seek(cpu, *h, dos::Whence::kEnd, 0));
    for (auto _ : bench) {
      std::copy(kNumber.begin(), kNumber.end(), st.work_buffer().begin());
      found = found && lookup_number(cpu, st, *h).found;
    }
    dos::close(cpu, *h);
  });
  if (!found) bench.SkipWithError("the number was not found");
  bench.counters["records"] = n;
  bench.counters["per_record"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The lookups run on the machine's CPU thread, so the time is wall-clock time.
BENCHMARK(BM_LookupNumberInLastRecord)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zib::records

BENCHMARK_MAIN();
