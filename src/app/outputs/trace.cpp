/*
 * Records how a run's signals change and writes them as a VCD file. Hooks on the serial port and
 * on PIT channel 2 append to a log while the machine runs; making a trace merges that log with the
 * speaker's log and the line's timeline into one list in time order. The list opens with one value
 * per signal, in signal order, and the writer depends on this to fill the opening dump. Making a
 * trace changes nothing in the log, so it can be done on the way as well as at the end.
 */
#include "app/outputs/trace.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace zib::app {

namespace {

// These values index the signal table, the initial values and the changes' signal field, so a new
// signal needs its entry at the same place in kSignals.
enum Signal : int {
  kDtr,
  kRts,
  kOut2,
  kCts,
  kDsr,
  kRi,
  kDcd,
  kSpeaker,
  kSpeakerHz,
  kDivisor,
  kLooped,
  kHandset,
  kRing,
  kTone,
  kSymbol,
  kDigit,
  kDigits,
  kSignalCount
};

const TraceSignal kSignals[kSignalCount] = {
    {"dtr"},
    {"rts"},
    {"out2"},
    {"cts"},
    {"dsr"},
    {"ri"},
    {"dcd"},
    {"speaker"},
    {"speaker_hz", 64, true},
    {"pit2_divisor", 17},
    {"line_looped"},
    {"handset"},
    {"ring"},
    {"tone", 3},
    {"mf_symbol", 8},
    {"digit", 4},
    {"digits", 8},
};

struct PinBit {
  Signal signal;
  std::uint8_t mask;
};
constexpr PinBit kMcrPins[] = {{kDtr, pc::mcr::kDtr}, {kRts, pc::mcr::kRts}, {kOut2, pc::mcr::kOut2}};
constexpr PinBit kMsrPins[] = {
    {kCts, pc::msr::kCts}, {kDsr, pc::msr::kDsr}, {kRi, pc::msr::kRi}, {kDcd, pc::msr::kDcd}};

// The VCD's time unit: fine enough for single master-clock ticks (69.8 ns) to fall apart.
constexpr double kNanosecondsPerTick = 1e9 / static_cast<double>(pc::kMasterHz);

std::uint64_t nanoseconds(pc::Ticks t) {
  // Rounded from the absolute time, so errors do not add up. Ticks 1, 2 and 3 become 70, 140 and
  // 210 ns, and neighbouring ticks keep different times.
  return static_cast<std::uint64_t>(std::llround(t * kNanosecondsPerTick));
}

// VCD identifiers: printable characters from '!' on.
std::string identifier(int i) {
  std::string id;
  do {
    // The lowest digit comes first: 0 is '!', 93 is '~', and 94 takes two characters, '!' and '"'.
    id.push_back(static_cast<char>('!' + i % 94));
    i /= 94;
  } while (i > 0);
  return id;
}

std::string binary(std::uint64_t v, int bits) {
  std::string s;
  // Highest bit first, and only the low `bits` bits are kept: 5 in 8 bits is 00000101, returned as
  // 101. Zero has no '1' to start from and becomes a single 0.
  for (int b = bits - 1; b >= 0; --b) s.push_back((v >> b) & 1 ? '1' : '0');
  auto first = s.find('1');  // VCD lets leading zeros go
  return first == std::string::npos ? "0" : s.substr(first);
}

}  // namespace

int Trace::index(const std::string& name) const {
  for (std::size_t i = 0; i < signals.size(); ++i)
    if (signals[i].name == name) return static_cast<int>(i);
  return -1;
}

// The start values stay as they were when recording began and give a trace its opening values. The
// other three hold what the hooks saw last, for comparing with the next call.
struct TraceRecorder::Log {
  pc::Ticks start = 0;
  std::uint8_t start_mcr = 0, start_levels = 0;
  std::uint32_t start_divisor = 0;
  std::uint8_t mcr = 0, levels = 0;
  std::uint32_t divisor = 0;
  std::vector<TraceChange> changes;
};

TraceRecorder::TraceRecorder(pc::Machine& machine, int com_port)
    : machine_(machine), log_(std::make_shared<Log>()) {
  pc::Uart& uart = machine.com(com_port);
  log_->start = machine.now();
  log_->mcr = uart.mcr();
  log_->levels = uart.input_levels();
  log_->divisor = machine.pit.divisor2();
  log_->start_mcr = log_->mcr;
  log_->start_levels = log_->levels;
  log_->start_divisor = log_->divisor;
  const pc::Cpu& cpu = machine.cpu;
  // The hook owns a share of the log but only refers to the port and the CPU, which belong to the
  // machine. XOR with the last state finds the pins that changed, so one call can log several
  // changes at the same time.
  uart.on_lines_change([log = log_, &uart, &cpu] {
    std::uint8_t mcr = uart.mcr(), levels = uart.input_levels();
    for (const PinBit& p : kMcrPins)
      if ((mcr ^ log->mcr) & p.mask)
        log->changes.push_back({cpu.now(), p.signal, (mcr & p.mask) ? 1.0 : 0.0});
    for (const PinBit& p : kMsrPins)
      if ((levels ^ log->levels) & p.mask)
        log->changes.push_back({cpu.now(), p.signal, (levels & p.mask) ? 1.0 : 0.0});
    // Stored after both loops, as they compare against the old state.
    log->mcr = mcr;
    log->levels = levels;
  });
  const pc::Pit& pit = machine.pit;
  machine.pit.on_channel2_change([log = log_, &pit, &cpu] {
    // A call that leaves the divisor as it was adds nothing to the log.
    if (pit.divisor2() == log->divisor) return;
    log->divisor = pit.divisor2();
    log->changes.push_back({cpu.now(), kDivisor, static_cast<double>(log->divisor)});
  });
}

Trace TraceRecorder::trace(const phone::Timeline* line, pc::Ticks end) const {
  Trace t;
  t.signals.assign(std::begin(kSignals), std::end(kSignals));
  t.start = log_->start;
  // An end before the start is raised to the start, so the trace never runs backwards.
  t.end = std::max(end, t.start);
  std::vector<TraceChange> initial(kSignalCount);
  // One entry per signal at its own index; signals without a known state at the start stay at 0.
  for (int i = 0; i < kSignalCount; ++i) initial[i] = {t.start, i, 0};
  std::vector<TraceChange> later;

  const Log& log = *log_;
  for (const PinBit& p : kMcrPins) initial[p.signal].value = (log.start_mcr & p.mask) ? 1 : 0;
  for (const PinBit& p : kMsrPins) initial[p.signal].value = (log.start_levels & p.mask) ? 1 : 0;
  initial[kDivisor].value = log.start_divisor;
  later.insert(later.end(), log.changes.begin(), log.changes.end());

  for (const pc::SpeakerChange& s : machine_.system_port.speaker_log()) {
    if (s.at < t.start) {
      // Each earlier entry overwrites the one before, which leaves the speaker's state at the
      // moment recording began.
      initial[kSpeaker].value = s.sounding;
      initial[kSpeakerHz].value = s.hz();
    } else {
      later.push_back({s.at, kSpeaker, s.sounding ? 1.0 : 0.0});
      later.push_back({s.at, kSpeakerHz, s.hz()});
    }
  }

  if (line) {
    int digits = 0;
    auto add = [&](pc::Ticks at, Signal s, double v) { later.push_back({at, s, v}); };
    for (const phone::Event& e : *line) {
      // Earlier events are dropped and not folded into the initial values, so the line's signals
      // start at 0 and digits are counted from the start of recording.
      if (e.time < t.start) continue;
      using K = phone::EventKind;
      switch (e.kind) {
        case K::loop_closed:
          add(e.time, kLooped, 1);
          break;
        case K::loop_opened:
          add(e.time, kLooped, 0);
          break;
        case K::handset_lifted:
          add(e.time, kHandset, 1);
          break;
        case K::handset_replaced:
          add(e.time, kHandset, 0);
          break;
        case K::ring_on:
          add(e.time, kRing, 1);
          break;
        case K::ring_off:
          add(e.time, kRing, 0);
          break;
        case K::tone_on:
          // Shifted by one because 0 stands for no tone.
          add(e.time, kTone, e.value + 1);
          break;
        case K::tone_off:
          add(e.time, kTone, 0);
          break;
        case K::symbol_sent:
          add(e.time, kSymbol, e.value);
          break;
        case K::round_ended:
          add(e.time, kSymbol, 0);
          break;
        case K::digit_received:
          add(e.time, kDigit, e.value);
          add(e.time, kDigits, ++digits);
          break;
        default:
          break;
      }
    }
  }

  // A change at the start replaces the initial value.
  std::stable_sort(later.begin(), later.end(),
                   [](const TraceChange& a, const TraceChange& b) { return a.at < b.at; });
  // The sort is stable, so changes at the same time stay in the order they were gathered, and the
  // last of several at the start decides the initial value.
  t.changes = initial;
  for (const TraceChange& c : later) {
    // A change exactly at the end still belongs to the trace.
    if (c.at > t.end) break;
    if (c.at == t.start)
      t.changes[c.signal].value = c.value;
    else
      t.changes.push_back(c);
  }
  return t;
}

void write_vcd(std::ostream& out, const Trace& trace) {
  // The default of six digits would cut a frequency such as 1193.1817 to 1193.18.
  out.precision(10);
  out << "$version zib $end\n$timescale 1 ns $end\n$scope module pc $end\n";
  for (std::size_t i = 0; i < trace.signals.size(); ++i) {
    const TraceSignal& s = trace.signals[i];
    out << "$var "
        << (s.real        ? "real"
            : s.bits == 1 ? "wire"
                          : "reg")
        << ' ' << s.bits << ' ' << identifier(static_cast<int>(i)) << ' ' << s.name << " $end\n";
  }
  out << "$upscope $end\n$enddefinitions $end\n";
  // VCD puts a one-bit value directly before its identifier, while real and vector values need a
  // space between the two.
  auto value = [&](const TraceChange& c) {
    const TraceSignal& s = trace.signals[c.signal];
    if (s.real)
      out << 'r' << c.value << ' ';
    else if (s.bits == 1)
      out << (c.value != 0 ? '1' : '0');
    else
      out << 'b' << binary(static_cast<std::uint64_t>(c.value), s.bits) << ' ';
    out << identifier(c.signal) << '\n';
  };
  // The first value of every signal, then each change where it differs from the one before.
  std::vector<double> last(trace.signals.size());
  std::size_t i = 0;
  out << '#' << nanoseconds(trace.start) << "\n$dumpvars\n";
  // Takes one entry per signal, as trace() puts them first, and remembers each value for the
  // comparison below.
  for (; i < trace.changes.size() && i < trace.signals.size(); ++i) {
    value(trace.changes[i]);
    last[trace.changes[i].signal] = trace.changes[i].value;
  }
  out << "$end\n";
  std::uint64_t written = nanoseconds(trace.start);
  for (; i < trace.changes.size(); ++i) {
    const TraceChange& c = trace.changes[i];
    // Skipped before any time is written, so a repeated value leaves no empty time mark.
    if (c.value == last[c.signal]) continue;
    last[c.signal] = c.value;
    // Changes within the same nanosecond share one time mark.
    if (std::uint64_t ns = nanoseconds(c.at); ns != written) {
      out << '#' << ns << '\n';
      written = ns;
    }
    value(c);
  }
  // A last time mark makes the file reach the end of the trace even when nothing changed near it.
  if (nanoseconds(trace.end) != written) out << '#' << nanoseconds(trace.end) << '\n';
}

void write_vcd(const std::filesystem::path& path, const Trace& trace) {
  std::ofstream f(path);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  write_vcd(f, trace);
  // Buffered output may fail only when it reaches the disk, so the stream is flushed before the
  // final check.
  f.flush();
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zib::app
