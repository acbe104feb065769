#include "reception/reception.h"

#include <spandsp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/tools/linear_receiver.h"
#include "pc/machine.h"
#include "phone/exchange.h"
#include "phone/line.h"
#include "reception/exchange_calls.h"
#include "zib/core/mf_reference.h"
#include "zib/core/resident_state.h"
#include "zib/line/adapter.h"
#include "zib/line/mf_detector.h"
#include "zib/line/number_receiver.h"

namespace zib::reception {

using app::tools::linear_receive;
using app::tools::LinearReading;

namespace {

constexpr double kPitHz = 1'193'182;
constexpr double kFirstSample = 149 / kPitHz, kSamplePeriod = 298 / kPitHz;
constexpr double kFrameSpan = kFirstSample + (line::kFrameSamples - 1) * kSamplePeriod;  // 9.865 ms
constexpr double kExchangeSeconds = 3.0;  // longer than the longest reception, 2.2 s
constexpr std::uint64_t kOffsetStream = 0x4F4646ull;

char from_spandsp(char d) {
  if (d >= '0' && d <= '9') return d;
  if (d == '*') return 'C';  // KP: 1100 + 1700 Hz
  if (d == 'B') return 'D';  // ST'': 1300 + 1700 Hz
  return '?';
}

char to_spandsp(char s) {
  if (s == 'C') return '*';
  if (s == 'D') return 'B';
  return s;
}

}  // namespace

std::string number_frame() {
  return phone::Exchange::frame(kNumber, kCategory);
}

// --- ZIB's detector alone

char detect_frame(const phone::Recording& audio, double start) {
  static thread_local core::ResidentState st;
  int n = 0;
  return line::decide_frame(
      st, [&] { return std::optional<bool>(audio.at(start + kFirstSample + n++ * kSamplePeriod) > 0); });
}

FrameTally detect_frames(const phone::CallerAudio& audio, double offset) {
  return detect_frames(audio, phone::recording(audio.samples), offset);
}

FrameTally detect_frames(const phone::CallerAudio& audio, const phone::Recording& rec, double offset) {
  FrameTally t;
  std::size_t span = 0;
  for (double start = offset; start + kFrameSpan < rec.duration_seconds(); start += kFramePeriod) {
    while (span < audio.spans.size() && audio.spans[span].end <= start) ++span;
    if (span == audio.spans.size()) break;
    const phone::SymbolSpan& s = audio.spans[span];
    if (s.start > start || s.end < start + kFrameSpan) continue;
    ++t.judged;
    t.wrong += detect_frame(rec, start) != s.symbol;
  }
  return t;
}

std::string detector_stream(const std::vector<float>& samples) {
  const phone::Recording rec = phone::recording(samples);
  std::string out;
  for (double start = 0; start + kFrameSpan < rec.duration_seconds(); start += kFramePeriod)
    out += detect_frame(rec, start);
  return out;
}

std::size_t confirmed_symbols(const std::string& stream) {
  std::size_t n = 0;
  for (std::size_t i = 1; i < stream.size(); ++i)
    if (stream[i] != '?' && stream[i] == stream[i - 1] && (i < 2 || stream[i - 2] != stream[i])) ++n;
  return n;
}

// --- spandsp

std::string spandsp_receive(const std::vector<std::int16_t>& pcm) {
  bell_mf_rx_state_t* rx = bell_mf_rx_init(nullptr, nullptr, nullptr);
  if (!rx) throw std::runtime_error("bell_mf_rx_init failed");
  std::string out;
  char digits[MAX_BELL_MF_DIGITS + 1];
  // In chunks, drained after each: the receiver buffers at most MAX_BELL_MF_DIGITS.
  constexpr std::size_t kChunk = 8000;
  for (std::size_t i = 0; i < pcm.size(); i += kChunk) {
    bell_mf_rx(rx, pcm.data() + i, static_cast<int>(std::min(kChunk, pcm.size() - i)));
    std::size_t n = bell_mf_rx_get(rx, digits, MAX_BELL_MF_DIGITS);
    for (std::size_t k = 0; k < n; ++k) out += from_spandsp(digits[k]);
  }
  bell_mf_rx_free(rx);
  return out;
}

std::string spandsp_receive(const std::vector<float>& samples) {
  return spandsp_receive(phone::pcm16(samples));
}

std::vector<std::int16_t> spandsp_generate(const std::string& symbols) {
  bell_mf_tx_state_t* tx = bell_mf_tx_init(nullptr);
  if (!tx) throw std::runtime_error("bell_mf_tx_init failed");
  std::string digits;
  for (char s : symbols) digits += to_spandsp(s);
  bell_mf_tx_put(tx, digits.c_str(), static_cast<int>(digits.size()));
  std::vector<std::int16_t> out;
  std::int16_t buf[800];
  for (int n; (n = bell_mf_tx(tx, buf, 800)) > 0;) out.insert(out.end(), buf, buf + n);
  bell_mf_tx_free(tx);
  return out;
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// --- ZIB on the simulated PC

std::vector<PcReception> receive_on_pc(const std::vector<float>& samples, std::uint64_t seed, int count,
                                       double until) {
  return receive_on_pc(std::make_shared<const phone::Recording>(phone::recording(samples)), seed, count,
                       until);
}

namespace {

// Receptions one after the other on a call placed at the start and seized at once, as the line
// event handler seizes it (see receive_on_pc).
std::vector<PcReception> receive_call(const phone::IncomingCall& call, std::uint64_t seed, int count,
                                      double until) {
  pc::Machine m;
  phone::Line line(m, 1, seed);
  core::ResidentState st;
  st.mcr_port = pc::Uart::kCom1 + pc::uart_reg::kMcr;
  st.msr_port = pc::Uart::kCom1 + pc::uart_reg::kMsr;
  st.timer_out_port = 0x61;
  line.place_call(call);

  std::vector<PcReception> out;
  m.start([&] {
    m.cpu.cli();
    st.line_held = 1;
    m.cpu.out(st.mcr_port, line::mcr_value::kSeize);  // as the line event handler seizes
    pc::Ticks origin = m.cpu.now() + phone::Exchange::kDebounce;
    m.cpu.spend(pc::milliseconds(12));
    while (static_cast<int>(out.size()) < count && pc::to_seconds(m.cpu.now() - origin) <= until) {
      PcReception r;
      pc::Ticks t0 = m.cpu.now();
      double cpu0 = thread_cpu_seconds();
      r.ok = line::receive_number(m.cpu, st);
      r.host_cpu = thread_cpu_seconds() - cpu0;
      r.took = m.cpu.now() - t0;
      if (r.ok) {
        auto& nb = st.received_number;
        r.number.assign(nb.begin(), nb.begin() + 8);
      }
      out.push_back(r);
      m.cpu.spend(pc::milliseconds(20));
    }
    m.cpu.sti();
  });
  m.run_until(pc::seconds(until + 5));
  if (!m.foreground_done()) throw std::runtime_error("reception on the PC did not end");
  return out;
}

}  // namespace

std::vector<PcReception> receive_on_pc(std::shared_ptr<const phone::Recording> recording, std::uint64_t seed,
                                       int count, double until) {
  // The far party is put through at the answer, so its recording starts when the exchange sees
  // the line looped, one debounce after the seizure.
  phone::IncomingCall call;
  call.voice = std::move(recording);
  call.rings = 0;
  call.request_wait = 0;
  return receive_call(call, seed, count, until);
}

PcReception receive_from_exchange(const phone::IncomingCall& call, std::uint64_t seed) {
  return receive_call(call, seed, 1, kExchangeSeconds).at(0);
}

// --- Figures

std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
      diag = up;
    }
  }
  return row[b.size()];
}

std::size_t symbol_errors(const std::string& received, const phone::CallerAudio& audio) {
  const auto& sp = audio.spans;
  std::string all = audio.sent();
  if (sp.size() < 2) return edit_distance(received, all);
  auto length = [](const phone::SymbolSpan& s) { return s.end - s.start; };
  // In the exchange cadence every symbol is as long as the others unless the audio cut it.
  std::size_t first = length(sp[0]) < length(sp[1]) - 1e-9 ? 1 : 0;
  std::size_t last = length(sp.back()) < length(sp[sp.size() - 2]) - 1e-9 ? 1 : 0;
  std::size_t best = edit_distance(received, all);
  for (std::size_t f = 0; f <= first; ++f)
    for (std::size_t l = 0; l <= last; ++l)
      best = std::min(best, edit_distance(received, all.substr(f, all.size() - f - l)));
  return best;
}

namespace {

struct Row {
  std::string label;
  phone::CallerCase c;
};

struct Group {
  std::string title;
  std::vector<Row> rows;
};

std::vector<Group> groups() {
  std::vector<Group> g;
  Group level{"Level per tone, noise floor -65 dBm0", {}};
  for (double l : {0.0, -3.0, -10.0, -20.0, -25.0, -30.0, -35.0, -40.0, -45.0})
    level.rows.push_back(
        {std::to_string(static_cast<int>(l)) + " dBm0", {.level_dbm0 = l, .snr_db = l + 65}});
  g.push_back(level);
  Group snr{"Signal-to-noise ratio, -10 dBm0 per tone", {}};
  for (double s : {30.0, 20.0, 15.0, 10.0, 6.0, 3.0, 0.0, -3.0})
    snr.rows.push_back({std::to_string(static_cast<int>(s)) + " dB", {.level_dbm0 = -10, .snr_db = s}});
  g.push_back(snr);
  Group twist{"Twist (higher tone over lower), -10 dBm0, SNR 20 dB", {}};
  for (double t : {-6.0, -3.0, 0.0, 3.0, 6.0})
    twist.rows.push_back(
        {std::to_string(static_cast<int>(t)) + " dB", {.level_dbm0 = -10, .twist_db = t, .snr_db = 20}});
  g.push_back(twist);
  Group freq{"Frequency error, -10 dBm0, SNR 30 dB", {}};
  struct F {
    const char* label;
    double rel, hz;
  };
  for (F f : {F{"0", 0, 0}, F{"+1.5 %", 0.015, 0}, F{"-1.5 %", -0.015, 0}, F{"+1.5 % +10 Hz", 0.015, 10},
              F{"-1.5 % -10 Hz", -0.015, -10}, F{"+2.5 %", 0.025, 0}, F{"-2.5 %", -0.025, 0},
              F{"+3 %", 0.03, 0}, F{"-3 %", -0.03, 0}})
    freq.rows.push_back(
        {f.label, {.level_dbm0 = -10, .frequency_error = f.rel, .frequency_offset_hz = f.hz, .snr_db = 30}});
  g.push_back(freq);
  return g;
}

std::string percent(double part, double whole) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f %%", whole > 0 ? 100 * part / whole : 0.0);
  return b;
}

std::string fixed(double v, int decimals) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

struct RowFigures {
  FrameTally det_exchange, det_bell;
  int zib_ok = 0, zib_wrong = 0;
  int linear_ok = 0, linear_wrong = 0;
  double zib_seconds = 0;
  std::size_t sp_bell_errors = 0, sp_bell_tones = 0, sp_exch_errors = 0, sp_exch_tones = 0;
  int sp_bell_ok = 0, sp_exch_ok = 0;
};

RowFigures measure(const phone::CallerCase& c, std::uint64_t row_seed, int calls) {
  const std::string frame = number_frame();
  const std::string closed = frame + 'C';
  RowFigures f;
  for (int i = 0; i < calls; ++i) {
    std::uint64_t seed = phone::mix(row_seed, static_cast<std::uint64_t>(i));
    double offset = phone::unit(seed ^ kOffsetStream, 0) * kFramePeriod;

    phone::CallerAudio ex =
        phone::make_caller_audio(frame, phone::Cadence::exchange, c, seed, kExchangeSeconds);
    // One band-limited recording serves the detector and the PC: making it is the costly part.
    auto rec = std::make_shared<const phone::Recording>(phone::recording(ex.samples));
    FrameTally d = detect_frames(ex, *rec, offset);
    f.det_exchange.judged += d.judged;
    f.det_exchange.wrong += d.wrong;
    PcReception r = receive_on_pc(rec, seed, 1, kExchangeSeconds).at(0);
    f.zib_ok += r.ok && r.number == std::string(kNumber) + ' ';
    f.zib_wrong += r.ok && r.number.find('?') == std::string::npos && r.number != std::string(kNumber) + ' ';
    f.zib_seconds += pc::to_seconds(r.took);
    LinearReading lin = linear_receive(phone::pcm16(ex.samples));
    f.linear_ok += lin.number == std::string(kNumber) && lin.category == kCategory;
    f.linear_wrong += lin.number && (lin.number != std::string(kNumber) || lin.category != kCategory);
    std::string got = spandsp_receive(ex.samples);
    f.sp_exch_errors += symbol_errors(got, ex);
    f.sp_exch_tones += ex.spans.size();
    f.sp_exch_ok += got.find(closed) != std::string::npos;

    phone::CallerAudio bell = phone::make_caller_audio(frame, phone::Cadence::bell, c, seed + 1, 0);
    d = detect_frames(bell, offset);
    f.det_bell.judged += d.judged;
    f.det_bell.wrong += d.wrong;
    got = spandsp_receive(bell.samples);
    f.sp_bell_errors += edit_distance(got, closed);
    f.sp_bell_tones += closed.size();
    f.sp_bell_ok += got == closed;
  }
  return f;
}

}  // namespace

void print_tables(std::ostream& out, const Plan& plan) {
  out << "Seed " << plan.seed << ", " << plan.calls << " calls per row; the number " << kNumber << " (frame "
      << number_frame() << ").\n\n";
  std::uint64_t row_index = 0;
  for (const Group& g : groups()) {
    out << "### " << g.title << "\n\n"
        << "| case | ZIB detector: wrong frames, 40 ms symbols | ZIB detector: wrong frames, 68 ms tones "
           "| ZIB on the PC: numbers right | ZIB on the PC: wrong number logged "
           "| ZIB on the PC: mean reception (virtual s) "
           "| spandsp: tone errors, 68 ms tones | spandsp: numbers right, 68 ms tones "
           "| spandsp: tone errors, 40 ms symbols | spandsp: numbers right, 40 ms symbols "
           "| linear: numbers right, 40 ms symbols | linear: wrong numbers |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : g.rows) {
      RowFigures f = measure(r.c, phone::mix(plan.seed, row_index++), plan.calls);
      out << "| " << r.label << " | " << percent(f.det_exchange.wrong, f.det_exchange.judged) << " | "
          << percent(f.det_bell.wrong, f.det_bell.judged) << " | " << percent(f.zib_ok, plan.calls) << " | "
          << percent(f.zib_wrong, plan.calls) << " | " << fixed(f.zib_seconds / plan.calls, 3) << " | "
          << percent(f.sp_bell_errors, f.sp_bell_tones) << " | " << percent(f.sp_bell_ok, plan.calls) << " | "
          << percent(f.sp_exch_errors, f.sp_exch_tones) << " | " << percent(f.sp_exch_ok, plan.calls) << " | "
          << percent(f.linear_ok, plan.calls) << " | " << percent(f.linear_wrong, plan.calls) << " |\n";
    }
    out << "\n";
  }

  out << "### Noise alone (white, 0 to 4 kHz), " << fixed(plan.noise_seconds, 0) << " s per level\n\n"
      << "| noise | ZIB detector: symbols per minute (\"?\" not counted) | ZIB detector: confirmed by "
         "two equal frames, per minute | ZIB on the PC: receptions per minute | ZIB on the PC: numbers per "
         "minute | spandsp: digits per minute | linear: symbols per minute | linear: numbers |\n"
      << "|---|---|---|---|---|---|---|---|\n";
  for (double l : {-50.0, -35.0, -20.0}) {
    std::uint64_t seed = phone::mix(plan.seed, row_index++);
    std::vector<float> noise = phone::noise_audio(l, seed, plan.noise_seconds);
    double per_minute = 60 / plan.noise_seconds;
    std::string stream = detector_stream(noise);
    auto symbols =
        static_cast<double>(std::count_if(stream.begin(), stream.end(), [](char s) { return s != '?'; }));
    std::vector<PcReception> rs = receive_on_pc(noise, seed, 100000, plan.noise_seconds - 2.5);
    auto numbers =
        static_cast<double>(std::count_if(rs.begin(), rs.end(), [](const PcReception& r) { return r.ok; }));
    out << "| " << static_cast<int>(l) << " dBm0 | " << fixed(symbols * per_minute, 0) << " | "
        << fixed(static_cast<double>(confirmed_symbols(stream)) * per_minute, 0) << " | "
        << fixed(static_cast<double>(rs.size()) * per_minute, 1) << " | " << fixed(numbers * per_minute, 1)
        << " | " << fixed(static_cast<double>(spandsp_receive(phone::pcm16(noise)).size()) * per_minute, 1)
        << " | ";
    LinearReading lin = linear_receive(phone::pcm16(noise));
    out << fixed(static_cast<double>(lin.symbols.size()) * per_minute, 1) << " | " << (lin.number ? 1 : 0)
        << " |\n";
  }
  out << "\n";

  // The linear receiver's goal: whole numbers in 99 % of calls and never a wrong one, at 6 dB SNR
  // (the worst SNR it is meant for) over the corners and middles of level, twist and frequency
  // error. Only it runs here, so each corner can have enough calls to tell 99 % apart.
  out << "### Linear receiver against its goal: 40 ms symbols at 6 dB SNR, " << plan.goal_calls
      << " calls per row\n\n"
      << "| level per tone | twist | frequency error | numbers right | wrong numbers | no number |\n"
      << "|---|---|---|---|---|---|\n";
  for (double level : {0.0, -20.0, -40.0})
    for (double twist : {-6.0, 0.0, 6.0})
      for (double error : {-0.025, 0.0, 0.025}) {
        const phone::CallerCase c{
            .level_dbm0 = level, .twist_db = twist, .frequency_error = error, .snr_db = 6};
        const std::uint64_t row_seed = phone::mix(plan.seed, row_index++);
        int right = 0, wrong = 0;
        for (int i = 0; i < plan.goal_calls; ++i) {
          std::uint64_t seed = phone::mix(row_seed, static_cast<std::uint64_t>(i));
          phone::CallerAudio ex =
              phone::make_caller_audio(number_frame(), phone::Cadence::exchange, c, seed, kExchangeSeconds);
          LinearReading lin = linear_receive(phone::pcm16(ex.samples));
          right += lin.number == std::string(kNumber) && lin.category == kCategory;
          wrong += lin.number && (lin.number != std::string(kNumber) || lin.category != kCategory);
        }
        out << "| " << static_cast<int>(level) << " dBm0 | " << static_cast<int>(twist) << " dB | "
            << (error > 0 ? "+" : "") << fixed(100 * error, 1) << " % | " << percent(right, plan.goal_calls)
            << " | " << wrong << " | " << percent(plan.goal_calls - right - wrong, plan.goal_calls) << " |\n";
      }
  out << "\n";

  // spandsp's own generator: its KP of 100 ms, other tones of 68 ms, gaps of 68 ms, -7 dBm0 per tone.
  const std::string closed = number_frame() + 'C';
  std::vector<std::int16_t> pcm = spandsp_generate(closed);
  phone::CallerAudio theirs;
  theirs.samples.resize(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i)
    theirs.samples[i] = static_cast<float>(pcm[i] / 32767.0 * phone::sine_peak(3.14));
  double t = 0;
  for (char s : closed) {
    double on = s == 'C' ? 0.100 : 0.068;
    theirs.spans.push_back({s, t, t + on});
    t += on + 0.068;
  }
  FrameTally d = detect_frames(theirs, 0.0);
  out << "### spandsp's generator (bell_mf_tx), clean\n\n"
      << "| sequence | spandsp receives | ZIB detector: wrong frames |\n|---|---|---|\n"
      << "| " << closed << " | " << spandsp_receive(pcm) << " | " << percent(d.wrong, d.judged) << " |\n\n";

  out << "### Clean calls through the exchange, ZIB installed\n\n"
      << plan.exchange_calls << " calls one after another per line seed, seeds 1 to " << plan.exchange_seeds
      << "; a wrong number is one whose readable digits are not those sent.\n\n"
      << "| number | right | with \"?\" | \"Unknown \" | wrong number logged | wrong numbers |\n"
      << "|---|---|---|---|---|---|\n";
  for (const char* number : {"2334567", "1234567", "2336789", "2392339", "2222222", "5552227"}) {
    CallTally all;
    for (int s = 1; s <= plan.exchange_seeds; ++s)
      all += clean_calls(number, static_cast<std::uint64_t>(s), plan.exchange_calls);
    double n = plan.exchange_calls * plan.exchange_seeds;
    std::string wrongs;
    for (const WrongNumber& w : all.wrong_numbers) wrongs += (wrongs.empty() ? "" : ", ") + w.logged;
    out << "| " << number << " | " << percent(all.right, n) << " | " << percent(all.unreadable, n) << " | "
        << percent(all.unknown, n) << " | " << percent(all.wrong, n) << " | " << wrongs << " |\n";
  }
  out << "\n";

  out << "### Memory held by the line (audio and timeline) over calls\n\n"
      << "Each call seized by Autolift and held for 5 s of ZIB's alert bursts before the handset is "
         "lifted.\n\n"
      << "| calls | keeping the whole run (line sound or trace written) | keeping what it still needs |\n"
      << "|---|---|---|\n";
  for (const LineMemory& lm : line_memory(plan.memory_calls))
    out << "| " << lm.calls << " | " << fixed(static_cast<double>(lm.kept) / 1e6, 2) << " MB | "
        << fixed(static_cast<double>(lm.forgotten) / 1e3, 1) << " kB |\n";
  out << "\n";
}

}  // namespace zib::reception
