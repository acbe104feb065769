#include "reception/matrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "phone/audio.h"
#include "phone/mf_code.h"
#include "phone/receive_path.h"
#include "reception/exchange_calls.h"
#include "zib/core/resident_state.h"
#include "zib/line/mf_detector.h"

namespace zib::reception {

namespace {

// The receiver's turn-on threshold at a fifth of the nominal two-tone peak at its input (18 dB),
// where a trial of such a slicer read the number best over -7 to -20 dBm0.
constexpr double kNumberGain = 8.4;

struct Variant {
  const char* name;
  phone::AdapterSettings adapter;
};
const Variant kVariants[] = {
    {"rs232", {}},
    {"ideal", {.kind = phone::AdapterKind::ideal}},
    {"rs232 at 18 dB", {.kind = phone::AdapterKind::rs232, .gain = kNumberGain}},
};
constexpr pc::MachineClass kMachines[] = {pc::MachineClass::AT, pc::MachineClass::XT};
constexpr std::size_t kColumns = std::size(kVariants) * std::size(kMachines);

const char* machine_name(std::size_t m) {
  return kMachines[m] == pc::MachineClass::AT ? "AT" : "XT";
}

// What the line does to the number signal.
struct Point {
  double level = -10;  // of the lower tone, as sent
  double twist = 0;    // higher tone over lower, as sent
  double loop_km = phone::SubscriberLoop::kDefaultKm;
  std::optional<double> snr{};    // none: clean
  std::optional<double> error{};  // none: the sender's own drawn tolerance
};

struct Cell {
  Point point;
  std::size_t variant, machine;
  int calls;
  std::uint64_t seed;
};

CallTally run_cell(const Cell& c) {
  CallSetup setup;
  setup.line.adapter = kVariants[c.variant].adapter;
  setup.line.loop_km = c.point.loop_km;
  setup.machine = kMachines[c.machine];
  setup.call.level_dbm0 = c.point.level;
  setup.call.twist_db = c.point.twist;
  setup.call.snr_db = c.point.snr;
  if (c.point.error) {
    setup.call.frequency_error = *c.point.error;
    setup.call.frequency_spread = 0;
  }
  return calls_through_exchange(setup, c.seed, c.calls, [&](int i) {
    std::uint64_t h = phone::mix(c.seed ^ 0x4E554D424552ull, static_cast<std::uint64_t>(i));
    std::string number;
    for (int k = 0; k < 7; ++k, h /= 10) number += static_cast<char>('0' + h % 10);
    return number;
  });
}

std::vector<CallTally> run_cells(const std::vector<Cell>& cells, int threads) {
  std::vector<CallTally> out(cells.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < cells.size();) out[i] = run_cell(cells[i]);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  return out;
}

std::string pct(int part, int whole) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f %%", whole > 0 ? 100.0 * part / whole : 0.0);
  return b;
}

std::string rate(double r) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f %%", 100 * r);
  return b;
}

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

std::string signed_num(double v) {
  return (v > 0 ? "+" : "") + num(v);
}

std::string point_text(const Point& p) {
  return num(p.level) + " dBm0, twist " + signed_num(p.twist) + " dB, " + num(p.loop_km) + " km, " +
         (p.snr ? num(*p.snr) + " dB SNR" : std::string("clean")) + ", " +
         (p.error ? signed_num(100 * *p.error) + " %" : std::string("drawn +-1.5 %"));
}

bool passes(const CallTally& t) {
  return t.wrong == 0 && t.missed == 0 && 100 * t.right >= 99 * t.calls();
}

// The acceptance cross at `levels`.
std::vector<Point> cross(std::initializer_list<double> levels) {
  std::vector<Point> out;
  for (double level : levels)
    for (std::optional<double> snr : {std::optional<double>{}, std::optional<double>{30},
                                      std::optional<double>{20}, std::optional<double>{10}})
      for (double twist : {-3.0, 0.0, 3.0})
        for (double error : {-0.015, 0.0, 0.015}) out.push_back({level, twist, 1.0, snr, error});
  return out;
}

struct Sweep {
  const char* title;
  std::vector<std::pair<std::string, Point>> rows;
};

std::vector<Sweep> sweeps() {
  std::vector<Sweep> out;
  Sweep level{"Level per tone (the lower tone; no twist, 1 km, clean, the sender's own tolerance)", {}};
  for (double l : {0.0, -3.0, -7.0, -10.0, -13.0, -16.0, -20.0, -25.0})
    level.rows.push_back({num(l) + " dBm0", {.level = l}});
  out.push_back(level);
  Sweep snr{"Signal-to-noise ratio at the line's end (-10 dBm0)", {}};
  snr.rows.push_back({"clean", {}});
  for (double s : {30.0, 20.0, 10.0, 6.0, 3.0, 0.0}) snr.rows.push_back({num(s) + " dB", {.snr = s}});
  out.push_back(snr);
  Sweep twist{"Twist as sent, higher tone over lower (-10 dBm0, 1 km)", {}};
  for (double t : {-6.0, -3.0, 0.0, 3.0, 6.0}) twist.rows.push_back({signed_num(t) + " dB", {.twist = t}});
  out.push_back(twist);
  Sweep loop{"Loop length, 0.5 mm pair (-10 dBm0 as sent; the loop's own loss and tilt)", {}};
  for (double km : {0.0, 1.0, 3.0, 5.0, 7.0, 9.0}) loop.rows.push_back({num(km) + " km", {.loop_km = km}});
  out.push_back(loop);
  Sweep error{"Frequency error of all six tones (-10 dBm0)", {}};
  error.rows.push_back({"drawn per call, +-1.5 %", {}});
  for (double e : {0.0, 0.015, -0.015, 0.025, -0.025})
    error.rows.push_back({signed_num(100 * e) + " %", {.error = e}});
  out.push_back(error);
  return out;
}

// ZIB's detector alone on frames of one symbol through the adapter: 40 samples at 149 + 298 n PIT
// clocks from a frame's start, somewhere in the symbol's middle, random phases; the share of frames
// of all twelve symbols that read as another symbol.
double wrong_frames(const Variant& v, double twist, double error, std::uint64_t seed) {
  constexpr int kFrames = 200;
  core::ResidentState st;
  int wrong = 0, all = 0;
  for (const phone::MfPair& p : phone::kMfPairs)
    for (int k = 0; k < kFrames; ++k, ++all) {
      const std::uint64_t h =
          phone::mix(seed ^ static_cast<std::uint64_t>(p.symbol), static_cast<std::uint64_t>(k));
      phone::LineAudio audio;
      const double two_pi = 2 * 3.141592653589793;
      audio.add({0, pc::seconds(1),
                 std::vector<phone::Tone>{
                     {p.low_hz * (1 + error), phone::sine_peak(-10), two_pi * phone::unit(h, 1)},
                     {p.high_hz * (1 + error), phone::sine_peak(-10 + twist), two_pi * phone::unit(h, 2)}}});
      phone::ReceivePath path(audio, v.adapter.gain);
      const pc::Ticks start =
          pc::milliseconds(10) + static_cast<pc::Ticks>(phone::unit(h, 3) * pc::milliseconds(20));
      path.listening_from(start - pc::milliseconds(2));
      int n = 0;
      char got = line::decide_frame(st, [&] {
        const pc::Ticks t = start + pc::pit_clocks(149 + 298 * static_cast<pc::Ticks>(n++));
        return std::optional<bool>(v.adapter.kind == phone::AdapterKind::ideal ? audio.at(t) > 0
                                                                               : path.cts_at(t));
      });
      wrong += got != p.symbol;
    }
  return static_cast<double>(wrong) / all;
}

std::string column_names() {
  std::string s;
  for (const Variant& v : kVariants)
    for (std::size_t m = 0; m < std::size(kMachines); ++m)
      s += std::string(" | ") + v.name + ", " + machine_name(m);
  return s;
}

}  // namespace

void print_matrix(std::ostream& out, const MatrixPlan& plan) {
  // Every cell of the plan, in the order printed.
  std::vector<Cell> cells;
  std::uint64_t index = 0;
  auto add = [&](const Point& p, int calls) {
    for (std::size_t v = 0; v < std::size(kVariants); ++v)
      for (std::size_t m = 0; m < std::size(kMachines); ++m)
        cells.push_back({p, v, m, calls, phone::mix(plan.seed, index++)});
  };
  const std::vector<Point> region = cross({-10, -13, -16});
  const std::vector<Point> edges = cross({-7, -20});
  for (const Point& p : region) add(p, plan.acceptance_calls);
  for (const Point& p : edges) add(p, plan.acceptance_calls);
  const std::vector<Sweep> axes = sweeps();
  for (const Sweep& s : axes)
    for (const auto& row : s.rows) add(row.second, plan.sweep_calls);
  const std::vector<CallTally> results = run_cells(cells, std::max(1, plan.threads));

  out << "Seed " << plan.seed << "; a number drawn at random for every call; " << plan.acceptance_calls
      << " calls a cell in the acceptance cross, " << plan.sweep_calls << " in the sweeps. Right: the number "
      << "as sent; \"?\": a digit unread, the others right; \"Unknown \": nothing read; wrong: a readable "
         "digit "
      << "that is not the one sent.\n\n";

  // --- The acceptance cross, summed per adapter and machine
  out << "### The acceptance cross\n\n"
      << "Levels -10, -13 and -16 dBm0 per tone, clean and 30, 20 and 10 dB SNR, twist -3, 0 and +3 dB, "
         "frequency error -1.5, 0 and +1.5 %, 1 km loop: 108 cells; then the same cross at -7 and at -20 "
         "dBm0 "
         "(36 cells each). A cell passes with at least 99 % right and no wrong number.\n\n"
      << "| adapter | machine | levels | calls | right | \"?\" | \"Unknown \" | wrong numbers | cells "
         "passing | "
         "no entry | worst cell (right) |\n"
      << "|---|---|---|---|---|---|---|---|---|---|---|\n";
  std::size_t base = 0;
  auto summarise = [&](const std::vector<Point>& points, const char* levels) {
    for (std::size_t v = 0; v < std::size(kVariants); ++v)
      for (std::size_t m = 0; m < std::size(kMachines); ++m) {
        CallTally sum;
        int passing = 0;
        std::size_t worst = 0;
        double worst_rate = 2;
        for (std::size_t p = 0; p < points.size(); ++p) {
          const CallTally& t = results[base + p * kColumns + v * std::size(kMachines) + m];
          sum += t;
          passing += passes(t);
          double rate = static_cast<double>(t.right) / std::max(1, t.calls());
          if (rate < worst_rate) worst_rate = rate, worst = p;
        }
        out << "| " << kVariants[v].name << " | " << machine_name(m) << " | " << levels << " | "
            << sum.calls() << " | " << pct(sum.right, sum.calls()) << " | "
            << pct(sum.unreadable, sum.calls()) << " | " << pct(sum.unknown, sum.calls()) << " | "
            << sum.wrong << " | " << passing << " of " << points.size() << " | " << sum.missed << " | "
            << point_text(points[worst]) << " (" << rate(worst_rate) << ") |\n";
      }
    base += points.size() * kColumns;
  };
  summarise(region, "-10 to -16 dBm0");
  std::vector<Point> at7(edges.begin(), edges.begin() + 36), at20(edges.begin() + 36, edges.end());
  summarise(at7, "-7 dBm0");
  summarise(at20, "-20 dBm0");
  out << "\n";

  // --- Why: the detector's frames through each adapter where the cross is hardest
  out << "### Frames through the adapter\n\n"
      << "ZIB's detector alone on single frames inside a symbol, -10 dBm0 for the lower tone, 1 km, clean: "
         "the share of frames of all twelve symbols read as another symbol (200 frames a symbol).\n\n"
      << "| twist | frequency error";
  for (const Variant& v : kVariants) out << " | " << v.name;
  out << " |\n|---|---";
  for (std::size_t v = 0; v < std::size(kVariants); ++v) out << "|---";
  out << "|\n";
  for (double twist : {-3.0, 0.0, 3.0})
    for (double error : {-0.015, 0.0, 0.015}) {
      out << "| " << signed_num(twist) << " dB | " << signed_num(100 * error) << " %";
      for (const Variant& v : kVariants) out << " | " << rate(wrong_frames(v, twist, error, plan.seed));
      out << " |\n";
    }
  out << "\n";

  // --- The sweeps
  for (const Sweep& s : axes) {
    out << "### " << s.title << "\n\n"
        << "Per cell: right / \"?\" / \"Unknown \" (per cent of the calls) / wrong numbers.\n\n"
        << "| case" << column_names() << " |\n|---";
    for (std::size_t c = 0; c < kColumns; ++c) out << "|---";
    out << "|\n";
    for (const auto& row : s.rows) {
      out << "| " << row.first;
      for (std::size_t c = 0; c < kColumns; ++c) {
        const CallTally& t = results[base + c];
        auto p = [&](int n) { return num(std::round(1000.0 * n / std::max(1, t.calls())) / 10); };
        out << " | " << p(t.right) << " / " << p(t.unreadable) << " / " << p(t.unknown) << " / " << t.wrong;
      }
      out << " |\n";
      base += kColumns;
    }
    out << "\n";
  }
}

}  // namespace zib::reception
