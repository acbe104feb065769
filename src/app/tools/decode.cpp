#include "app/tools/decode.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/drive.h"
#include "app/outputs/run_outputs.h"
#include "app/outputs/sound.h"
#include "app/pc_setup.h"
#include "app/tools/linear_receiver.h"
#include "app/values.h"
#include "zib/core/resident_image.h"
#include "zib/records/formats.h"

namespace zib::app::tools {

namespace {

constexpr const char* kUsage =
    "usage: zib decode [--machine AT|XT] [--adapter A] [--start S] [--trace FILE] [--line-sound FILE]\n"
    "                  RECORDING...\n";
// What --help adds to the usage: what a recording is taken for, and what the answer and the exit
// status say.
std::string help_text() {
  return "Plays each recording into the simulated line as the caller's side of a call, from the answer\n"
         "on: a fresh PC installs ZIB with Autolift, ZIB seizes the call and receives the number. Prints\n"
         "what ZIB logged and the symbols it stored, beside what a linear receiver reads from the same\n"
         "recording at 16-bit resolution. Any file libsndfile reads, its first channel, any rate; it is\n"
         "played as it was recorded, at the line's end (the subscriber's loop is not applied again).\n"
         "Only the 4 s from --start on are played and read: they hold ZIB's longest reception (some\n"
         "2.5 s), and the linear receiver reads the same 4 s, so any length of recording takes little\n"
         "memory.\n"
         "  --machine AT|XT  the PC's class (default AT)\n" +
         values::option_help("--adapter", "A", values::adapter_help()) +
         "  --start S        begin S seconds into the recording (where the call is answered)\n"
         "  --trace FILE     a VCD trace of the run (one recording)\n"
         "  --line-sound FILE  the line as the adapter heard it, as WAV (one recording)\n"
         "Exit status: 0 when ZIB read every number whole, 1 for \"Unknown\", a \"?\" or no number at\n"
         "all, 2 for a wrong command line or a file that cannot be read or written.\n";
}
constexpr int kComPort = 1;
constexpr std::uint8_t kComIrqVector = 0x0C;      // IRQ 4
constexpr pc::Ticks kInstalled = pc::seconds(3);  // AUTOEXEC has run ZIB 1 by then
constexpr pc::Ticks kPollPeriod = pc::microseconds(100);
constexpr pc::Ticks kCallLimit = pc::seconds(30);  // Autolift seizes within the first rings
constexpr pc::Ticks kLogWait = pc::seconds(2);     // the call-record task runs at the next free tick
// What of a recording is played, from --start on: the stretch a reception can use. ZIB's receiver
// reads no more than 240 frames of about 10 ms from the seizure (its limit of 160, a request burst
// counting 8, and room for the attempt begun under it), some 2.5 s on the XT; 4 s hold that with
// room to spare, and a recording of any length costs no more than them. After the stretch the
// caller's side is silent. The linear receiver reads the same stretch.
constexpr double kStretchSeconds = 4;

struct Options {
  pc::MachineClass machine = pc::MachineClass::AT;
  phone::AdapterKind adapter = phone::kDefaultAdapter;
  double start = 0;
  std::filesystem::path trace, line_sound;
  std::vector<std::string> files;
};

struct ZibReading {
  std::string logged;   // the number field of the log entry
  std::string stored;   // the latest attempt's symbols
  pc::Ticks took = 0;   // from the seizure to the end of the reception
  std::string failure;  // why there is no log entry, when there is none
};

// What ZIB did with the recording on a fresh PC; a run that does not get as far as a logged call
// says why in `failure`. Throws std::runtime_error when an output of the run cannot be written.
ZibReading run_zib(std::shared_ptr<const phone::Recording> recording, const Options& o) {
  PcOptions po;
  po.machine.machine_class = o.machine;
  po.line.adapter.kind = o.adapter;
  po.line_port = kComPort;
  po.autoexec = {"ZIB " + std::to_string(kComPort)};
  Pc pc(po);
  // ZIB's settings file: the defaults with Autolift on and the window kept shut after the call.
  core::Settings settings;
  settings.option_flags = static_cast<std::uint8_t>((settings.option_flags | core::option::kAutolift) &
                                                    ~core::option::kShowWindow);
  const std::filesystem::path zib_dir = pc.drive_path() / "zib";
  std::filesystem::create_directories(zib_dir);
  {
    std::ofstream f(zib_dir / zib_file_name(core::kConfigPath), std::ios::binary);
    for (std::size_t i = 0; i < core::Settings::kSize; ++i) f.put(static_cast<char>(settings.byte(i)));
  }

  RunOutputs outputs({o.trace, {}, o.line_sound});
  pc::Machine& m = pc.machine();
  outputs.power_on(m, kComPort, !o.trace.empty());
  m.run_until(kInstalled);
  const pc::FarPtr hook = m.cpu.vector(kComIrqVector);
  const auto psp = static_cast<std::uint16_t>(hook.segment - core::kPspParagraphs);
  ZibReading r;
  if (hook.offset != core::entry_address(psp, core::Entry::line_event).offset) {
    r.failure = "ZIB did not install on the simulated PC";
    return r;
  }
  const core::ResidentState& st = core::resident_state_at(m.memory, psp);

  phone::IncomingCall call;
  call.rings = 0;
  call.start = phone::StartMode::at_answer;
  call.frames_per_request = 0;  // no number of the exchange's own: the recording is the caller's side
  call.send_delay = 0;
  call.send_delay_spread = 0;
  call.request_wait = 0;
  call.voice = std::move(recording);
  pc.line().place_call(call);

  std::optional<pc::Ticks> seized, received;
  std::function<void()> poll = [&] {
    if (!seized && st.line_held) seized = m.now();
    if (seized && st.number_pending) received = m.now();
    if (!received) m.scheduler.at(m.now() + kPollPeriod, poll);
  };
  poll();
  const pc::Ticks called = m.now();
  while (!received && m.now() < called + kCallLimit) m.run_for(pc::milliseconds(100));
  if (!received) {
    r.failure = "ZIB did not seize the call";
    return r;
  }
  r.took = *received - *seized;
  r.stored.assign(st.symbol_buffer.begin(),
                  st.symbol_buffer.begin() + std::min<std::size_t>(st.symbol_count, st.symbol_buffer.size()));

  const std::filesystem::path log = zib_dir / zib_file_name(core::kLogPath);
  const pc::Ticks until = m.now() + kLogWait;
  std::error_code ec;
  // No log yet is a size of 0, not the error's size: the call-record task may take a few ticks.
  auto logged_bytes = [&] {
    auto n = std::filesystem::file_size(log, ec);
    return ec ? 0 : n;
  };
  while (m.now() < until && logged_bytes() < records::log_file::kEntrySize) m.run_for(pc::milliseconds(55));
  std::ifstream f(log, std::ios::binary);
  std::string entry{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (entry.size() < records::log_file::kEntrySize) {
    r.failure = "ZIB logged no call";
  } else {
    r.logged = entry.substr(records::log_file::kNumberOffset, records::log_file::kNumberLength);
    while (!r.logged.empty() && r.logged.back() == ' ') r.logged.pop_back();
  }

  for (const std::string& e : outputs.finish(m, pc.line())) throw std::runtime_error(e);
  return r;
}

bool whole_number(const std::string& n) {
  return !n.empty() && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::int16_t> pcm16(const std::vector<float>& full_scale) {
  std::vector<std::int16_t> out(full_scale.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(full_scale[i] * 32767.0, -32768.0, 32767.0)));
  return out;
}

std::string seconds_text(pc::Ticks t) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(3);
  s << pc::to_seconds(t) << " s";
  return s.str();
}

// The frames in `seconds` at `rate`; a time beyond any file's end stays beyond it.
std::uint64_t frames_in(double seconds, double rate) {
  const double n = std::round(seconds * rate);
  return n < 0x1p63 ? static_cast<std::uint64_t>(n) : std::numeric_limits<std::uint64_t>::max();
}

// Decodes one recording; returns its exit status.
int decode_file(const std::string& path, const Options& o, std::ostream& out, std::ostream& err) {
  // The stretch played, then the converter's context after it: only these are read.
  auto stretch = [&](double rate) {
    return Frames{frames_in(o.start, rate),
                  frames_in(kStretchSeconds, rate) + phone::converter_context(rate)};
  };
  SoundFile sound;
  std::shared_ptr<const phone::Recording> recording;
  std::vector<float> channel;
  try {
    sound = read_sound(path, stretch);
  } catch (const std::exception& e) {
    err << "zib decode: " << e.what() << "\n";
    return 2;
  }
  try {
    const std::uint64_t played = frames_in(kStretchSeconds, sound.rate);
    channel = phone::to_channel_rate(sound.samples, sound.rate, played);
    recording = std::make_shared<phone::Recording>(std::move(sound.samples), sound.rate, played);
  } catch (const std::exception& e) {
    err << "zib decode: " << path << ": " << e.what() << "\n";
    return 2;
  }

  ZibReading zib;
  try {
    zib = run_zib(recording, o);
  } catch (const std::exception& e) {
    err << "zib decode: " << path << ": " << e.what() << "\n";
    return 2;
  }
  const LinearReading linear = linear_receive(pcm16(channel));

  out << path << "\n";
  if (zib.failure.empty())
    out << "  ZIB logged " << zib.logged << " after " << seconds_text(zib.took) << " of reception, storing "
        << (zib.stored.empty() ? "nothing" : zib.stored) << "\n";
  else
    out << "  no number from ZIB: " << zib.failure << "\n";
  if (linear.number)
    out << "  the line carried " << *linear.number << " (category " << linear.category << ")";
  else
    out << "  the linear receiver found no number";
  out << ", reading " << (linear.symbols.empty() ? "no symbol" : linear.symbols) << "\n";
  return whole_number(zib.logged) ? 0 : 1;
}

}  // namespace

int decode_main(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 == args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--help") {
      out << kUsage << help_text();
      return 0;
    } else if (a == "--machine") {
      auto v = value();
      auto machine = v ? values::machine_class(*v) : std::nullopt;
      if (!machine) return err << "zib decode: --machine takes " << values::kMachineClasses << "\n", 2;
      o.machine = *machine;
    } else if (a == "--adapter") {
      auto v = value();
      auto kind = v ? values::adapter(*v) : std::nullopt;
      if (!kind) return err << "zib decode: --adapter takes " << values::adapter_choices() << "\n", 2;
      o.adapter = *kind;
    } else if (a == "--start") {
      auto v = value();
      auto s = v ? values::seconds(*v) : std::nullopt;
      if (!s) return err << "zib decode: --start takes seconds from the start of the recording\n", 2;
      o.start = *s;
    } else if (a == "--trace" || a == "--line-sound") {
      auto v = value();
      if (!v || v->empty()) return err << "zib decode: " << a << " takes a file\n", 2;
      (a == "--trace" ? o.trace : o.line_sound) = std::string(*v);
    } else if (a.starts_with("-") && a.size() > 1) {
      return err << "zib decode: unknown option " << a << "\n" << kUsage, 2;
    } else {
      o.files.emplace_back(a);
    }
  }
  if (o.files.empty()) return err << kUsage, 2;
  if (std::string why = unwritable_reason({o.trace, {}, o.line_sound}); !why.empty())
    return err << "zib decode: " << why << "\n", 2;
  if ((!o.trace.empty() || !o.line_sound.empty()) && o.files.size() > 1)
    return err << "zib decode: --trace and --line-sound take one recording\n", 2;

  int status = 0;
  for (const std::string& f : o.files) status = std::max(status, decode_file(f, o, out, err));
  return status;
}

}  // namespace zib::app::tools
