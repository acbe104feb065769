// The phone-book lookup on books of growing size, with the caller in the last record: one seek and
// one 15-byte DOS read per record, so the time per lookup grows with the book and the time per
// record should stay flat. Host time, through the simulated DOS on a host file, timed on the CPU
// thread.
//
// The books look like a person's: numbers of a dozen local exchanges, the caller's own among them,
// some with an area code or a trunk prefix, names with code page 437's umlauts, dates, places and
// notes, a few records deleted; the caller's number is in the last record and nowhere else. So
// the matching pass goes as far into each PHONE field as it does in a real book, where a scan of
// blank records stopped at every field's first byte. Each book is written once a process.
//
// Two kinds of lookup: the first after the book is opened on a fresh PC, whose DOS has read none
// of it, as the first call after zib starts looks the caller up (with the file in the host's page
// cache, and without); and lookups repeated through one open handle, which find what the drive's
// cache kept (all of a book of 1,000 records; a larger book passes through its 1 MiB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host_clock.h"
#include "support/records_fixture.h"
#include "support/temp_dir.h"
#include "zib/records/book_lookup.h"
#include "zib/records/dos.h"
#include "zib/records/formats.h"

namespace zib::records {
namespace {

using bench::HostClock;
using testing::Bytes;

constexpr std::string_view kNumber = "7654321";

// splitmix64: the same books on every host.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  template <std::size_t N>
  std::string_view pick(const std::array<std::string_view, N>& a) {
    return a[below(N)];
  }
};

// Code page 437: 81h u-umlaut, 84h a-umlaut, 94h o-umlaut, 82h e-acute.
constexpr std::array<std::string_view, 16> kFirstNames = {
    "Karl",   "Anna",   "J\x81rgen", "Maria",    "Peter",  "Ursula", "Hans",     "Monika",
    "Walter", "Renate", "Klaus",     "Brigitte", "Stefan", "Sabine", "Andr\x82", "Petra"};
constexpr std::array<std::string_view, 16> kSurnames = {"M\x81ller",
                                                        "Schmidt",
                                                        "Schneider",
                                                        "Fischer",
                                                        "Weber",
                                                        "Meyer",
                                                        "Wagner",
                                                        "Becker",
                                                        "Sch\x94n",
                                                        "Hoffmann",
                                                        "Sch\x84"
                                                        "fer",
                                                        "Koch",
                                                        "Bauer",
                                                        "Richter",
                                                        "Klein",
                                                        "Wolf"};
constexpr std::array<std::string_view, 12> kPlaces = {"Z\x81rich",
                                                      "Caf\x82 am Markt",
                                                      "B\x84"
                                                      "ckerei Huber",
                                                      "Praxis Dr. Lang",
                                                      "Garage Frei",
                                                      "Bern",
                                                      "Gemeindeamt",
                                                      "Reiseb\x81ro Sonne",
                                                      "Basel",
                                                      "Buchhandlung",
                                                      "Sportverein",
                                                      "Winterthur"};
constexpr std::array<std::string_view, 6> kNotes = {"Geburtstag im Mai",
                                                    "ruft abends an",
                                                    "nur Gesch\x84"
                                                    "ftlich",
                                                    "neue Nummer seit 1993",
                                                    "Fax",
                                                    "Schl\x81ssel bei Nachbarn"};
// The caller's exchange, 765, among them: its numbers share the caller's first three digits.
constexpr std::array<std::string_view, 12> kExchanges = {"233", "234", "245", "301", "455", "551",
                                                         "552", "676", "712", "754", "765", "767"};

void put(Bytes& rec, const book::Field& f, std::string_view text) {
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), f.length), rec.begin() + 1 + f.offset);
}

// One record's bytes, deletion flag first.
Bytes record(Random& r, std::string_view number) {
  Bytes rec(book::kRecordLength, ' ');
  if (r.below(50) == 0) rec[0] = '*';
  std::string phone;
  switch (r.below(4)) {
    case 0:
      phone = "(0" + std::to_string(10 + r.below(90)) + ")";
      break;
    case 1:
      phone = "0" + std::to_string(10 + r.below(90)) + "-";
      break;
    default:
      break;
  }
  put(rec, book::kPhone, phone + std::string(number));
  char date[16];
  std::snprintf(date, sizeof date, "%02zu.%02zu.%02zu", 1 + r.below(28), 1 + r.below(12), 88 + r.below(7));
  put(rec, book::kLast, date);
  put(rec, book::kName, std::string(r.pick(kFirstNames)) + " " + std::string(r.pick(kSurnames)));
  put(rec, book::kFields[3], r.pick(kPlaces));
  if (r.below(3) == 0) put(rec, book::kFields[4], r.pick(kNotes));
  return rec;
}

std::string local_number(Random& r) {
  for (;;) {
    std::string n = std::string(r.pick(kExchanges)) + std::to_string(1000 + r.below(9000));
    if (n != kNumber) return n;
  }
}

// A drive whose C:\ZIB holds a book of n records, made on first use.
const std::filesystem::path& book_drive(std::uint32_t n) {
  static std::map<std::uint32_t, test_support::TempDir> drives;
  auto [it, made] = drives.try_emplace(n, "zib-bench-book");
  const std::filesystem::path& drive = it->second.path;
  if (!made) return drive;
  std::filesystem::create_directories(drive / "zib");
  Bytes header = testing::make_book({});
  header.pop_back();  // the trailing byte goes after the records
  for (int i = 0; i < 4; ++i) header[book::kCountOffset + i] = static_cast<std::uint8_t>(n >> (8 * i));
  std::ofstream f(drive / "zib" / "notebook.dbf", std::ios::binary);
  Random r{n};
  Bytes chunk = header;
  for (std::uint32_t k = 0; k < n; ++k) {
    Bytes rec = record(r, k + 1 == n ? std::string(kNumber) : local_number(r));
    if (k + 1 == n) rec[0] = static_cast<std::uint8_t>(book::kValidFlag);
    chunk.insert(chunk.end(), rec.begin(), rec.end());
    if (chunk.size() >= (1u << 20) || k + 1 == n) {
      if (k + 1 == n) chunk.push_back(' ');
      f.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  if (!f.flush()) throw std::runtime_error("cannot write the book");
  return drive;
}

// One lookup through an open handle, on the CPU thread: its host time, or nothing when it did not
// find the caller in the last record.
std::optional<HostClock::duration> timed_lookup(pc::Cpu& cpu, core::ResidentState& st, std::uint16_t h) {
  std::copy(kNumber.begin(), kNumber.end(), st.work_buffer().begin());
  auto from = HostClock::now();
  LookupResult found = lookup_number(cpu, st, h);
  auto took = HostClock::now() - from;
  if (!found.found || found.pos != st.last_record_pos) return std::nullopt;
  return took;
}

std::optional<std::uint16_t> open_whole_book(pc::Cpu& cpu, core::ResidentState& st) {
  auto h = open_book(cpu, st);
  if (h) st.last_record_pos = book::last_record_position(*dos::seek(cpu, *h, dos::Whence::kEnd, 0));
  return h;
}

// The lookups a benchmark has timed, reported per record.
struct Lookups {
  benchmark::State& bench;
  double host = 0, count = 0;
  // Counts one run's lookup; false, with the run failed, when it did not find the caller.
  bool add(const std::optional<HostClock::duration>& took) {
    if (!took) {
      bench.SkipWithError("the number was not found in the last record");
      return false;
    }
    double s = std::chrono::duration<double>(*took).count();
    bench.SetIterationTime(s);
    host += s;
    count += 1;
    return true;
  }
  void report(std::uint32_t n) {
    bench.counters["records"] = n;
    if (count > 0) bench.counters["ns_per_record"] = host / count / n * 1e9;
  }
};

// Reported as ns_per_record, lookups repeated through one open handle.
void BM_LookupNumberInLastRecord(benchmark::State& bench) {
  auto n = static_cast<std::uint32_t>(bench.range(0));
  testing::RecordsPc pc(book_drive(n));
  Lookups lookups{bench};
  pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
    auto h = open_whole_book(cpu, st);
    if (!h) return bench.SkipWithError("cannot open the book");
    if (!timed_lookup(cpu, st, *h)) return bench.SkipWithError("the number was not found in the last record");
    for (auto _ : bench)
      if (!lookups.add(timed_lookup(cpu, st, *h))) break;
    dos::close(cpu, *h);
  });
  lookups.report(n);
}
BENCHMARK(BM_LookupNumberInLastRecord)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Drops the book from the host's page cache, as after the host's start or a long while unused;
// false when the host still holds some of it.
bool drop_from_page_cache(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
  bool dropped = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return false;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  dropped = dropped && ::mincore(map, size, resident.data()) == 0 &&
            std::none_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
  ::munmap(map, size);
  return dropped;
}

// Reported as ns_per_record, the first lookup after opening the book on a fresh PC: with the book
// in the host's page cache (page_cache:1, it was just written or read) or read from the disk
// (page_cache:0, checked through mincore before the run).
void BM_LookupFirstAfterOpening(benchmark::State& bench) {
  auto n = static_cast<std::uint32_t>(bench.range(0));
  bool page_cache = bench.range(1);
  const std::filesystem::path& drive = book_drive(n);
  Lookups lookups{bench};
  for (auto _ : bench) {
    if (!page_cache && !drop_from_page_cache(drive / "zib" / "notebook.dbf")) {
      bench.SkipWithError("the host kept the book in its page cache");
      break;
    }
    testing::RecordsPc pc(drive);
    std::optional<HostClock::duration> took;
    pc.run([&](pc::Cpu& cpu, core::ResidentState& st) {
      if (auto h = open_whole_book(cpu, st)) {
        took = timed_lookup(cpu, st, *h);
        dos::close(cpu, *h);
      }
    });
    if (!lookups.add(took)) break;
  }
  lookups.report(n);
}
// Each run boots a machine: a fixed count of them keeps the small books from taking thousands.
BENCHMARK(BM_LookupFirstAfterOpening)
    ->ArgNames({"", "page_cache"})
    ->ArgsProduct({{1'000, 100'000, 1'000'000}, {1, 0}})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zib::records

BENCHMARK_MAIN();
