#include "app/outputs/sound.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "phone/audio.h"

namespace zib::app {

namespace {

constexpr double kSpeakerPeak = 0.5 * 32767;  // leaves room, as the cone's own level is arbitrary

// The sample instant n, in master ticks from `from`, exactly.
pc::Ticks sample_time(pc::Ticks from, std::size_t n, int rate) {
  return from + static_cast<pc::Ticks>(static_cast<std::uint64_t>(n) * pc::kMasterHz / rate);
}

// The integral of a mode 3 wave of divisor N (+1 high, -1 low) over [0, t) in PIT clocks from
// the start of its first period, in clock-units.
double wave_integral(double t, std::uint32_t n) {
  const double high = (n + 1) / 2, period = n;
  double whole = std::floor(t / period);
  double rest = t - whole * period;
  double per_period = high - (period - high);
  double part = rest <= high ? rest : high - (rest - high);
  return whole * per_period + part;
}

// libsndfile's message as the tail of a sentence: "System error : No such file or directory."
// becomes "no such file or directory".
std::string sound_error(SNDFILE* f) {
  std::string m = sf_strerror(f);
  if (auto colon = m.find(" : "); colon != std::string::npos) m.erase(0, colon + 3);
  while (!m.empty() && (m.back() == '.' || m.back() == '\n')) m.pop_back();
  if (!m.empty()) m[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(m[0])));
  return m;
}

}  // namespace

std::size_t sample_count(pc::Ticks from, pc::Ticks to, int rate) {
  if (rate <= 0) throw std::invalid_argument("a sample rate is positive");
  if (to <= from) return 0;
  return static_cast<std::size_t>(static_cast<double>(to - from) * rate / pc::kMasterHz);
}

std::vector<std::int16_t> speaker_samples(const std::vector<pc::SpeakerChange>& log, pc::Ticks from,
                                          pc::Ticks to, int rate) {
  return speaker_samples_at(log, from, 0, sample_count(from, to, rate), rate);
}

std::vector<std::int16_t> speaker_samples_at(const std::vector<pc::SpeakerChange>& log, pc::Ticks from,
                                             std::size_t first, std::size_t count, int rate) {
  std::vector<std::int16_t> out(count);
  // The log entry in force at the start of each interval, and the wave's integral across it.
  auto in_force = [&](pc::Ticks t) {
    auto it = std::upper_bound(log.begin(), log.end(), t,
                               [](pc::Ticks v, const pc::SpeakerChange& c) { return v < c.at; });
    return it;  // entries before it are at or before t
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t n = first + i;
    const pc::Ticks a = sample_time(from, n, rate), b = sample_time(from, n + 1, rate);
    double sum = 0;  // integral over [a, b) in ticks x level
    auto it = in_force(a);
    pc::Ticks t = a;
    while (t < b) {
      pc::Ticks next = it == log.end() ? b : std::min(b, it->at);
      if (it != log.begin()) {
        const pc::SpeakerChange& c = *std::prev(it);
        if (c.sounding && c.divisor) {
          const double clocks_a = static_cast<double>(t - c.at) / pc::kTicksPerPitClock;
          const double clocks_b = static_cast<double>(next - c.at) / pc::kTicksPerPitClock;
          sum += (wave_integral(clocks_b, c.divisor) - wave_integral(clocks_a, c.divisor)) *
                 pc::kTicksPerPitClock;
        }
      }
      t = next;
      if (it != log.end() && it->at <= t) ++it;
    }
    out[i] = static_cast<std::int16_t>(std::lround(kSpeakerPeak * sum / static_cast<double>(b - a)));
  }
  return out;
}

std::vector<std::int16_t> line_samples(const phone::Line& line, pc::Ticks from, pc::Ticks to, int rate) {
  return line_samples_at(line, from, 0, sample_count(from, to, rate), rate);
}

std::vector<std::int16_t> line_samples_at(const phone::Line& line, pc::Ticks from, std::size_t first,
                                          std::size_t count, int rate) {
  static const double full_scale = phone::sine_peak(3.14);
  std::vector<std::int16_t> out(count);
  for (std::size_t i = 0; i < out.size(); ++i) {
    double v = std::clamp(line.audio(sample_time(from, first + i, rate)) / full_scale, -1.0, 1.0);
    out[i] = static_cast<std::int16_t>(std::lround(v * 32767));
  }
  return out;
}

void write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  const auto n = static_cast<sf_count_t>(samples.size());
  const bool whole = sf_write_short(f, samples.data(), n) == n;
  const int closed = sf_close(f);
  if (!whole || closed != 0) throw std::runtime_error("cannot write " + path.string());
}

SoundFile read_sound(const std::filesystem::path& path) {
  return read_sound(path, [](double) { return Frames{0, std::numeric_limits<std::uint64_t>::max()}; });
}

SoundFile read_sound(const std::filesystem::path& path, const std::function<Frames(double rate)>& stretch) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error("cannot open " + path.string() + ": " + sound_error(nullptr));
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(f, sf_close);
  if (info.channels < 1 || info.samplerate < 1)
    throw std::runtime_error(path.string() + ": no channel or no sample rate");
  SoundFile out;
  out.rate = info.samplerate;
  out.channels = info.channels;
  const Frames want = stretch(out.rate);
  if (want.first > 0) {
    if (want.first >= static_cast<std::uint64_t>(info.frames)) return out;
    if (sf_seek(f, static_cast<sf_count_t>(want.first), SEEK_SET) < 0)
      throw std::runtime_error("cannot read " + path.string() + ": " + sound_error(f));
  }
  constexpr std::uint64_t kBlock = 4096;
  std::vector<float> frames(kBlock * static_cast<std::size_t>(info.channels));
  std::uint64_t left = want.count;
  for (sf_count_t got;
       left > 0 &&
       (got = sf_readf_float(f, frames.data(), static_cast<sf_count_t>(std::min(left, kBlock)))) > 0;) {
    for (sf_count_t i = 0; i < got; ++i)
      out.samples.push_back(frames[static_cast<std::size_t>(i * info.channels)]);
    left -= static_cast<std::uint64_t>(got);
  }
  if (sf_error(f) != SF_ERR_NO_ERROR)
    throw std::runtime_error("cannot read " + path.string() + ": " + sound_error(f));
  return out;
}

}  // namespace zib::app
