/*
 * Feeds a mono PortAudio stream of 16-bit samples from a queue that two threads share under one
 * mutex: play() appends at the back, and the stream's callback takes from the front through
 * fill(). open() starts the library, then the stream, and hands the object back only once the
 * stream runs; the destructor stops, closes and terminates in that order.
 */
#include "app/terminal/live_sound.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>

namespace zib::app {

namespace {

// PortAudio's back ends (ALSA, JACK) write their diagnostics to stderr, which is the terminal zib
// draws on: while they look for a device, stderr goes nowhere.
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(STDERR_FILENO)) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

constexpr unsigned long kFramesPerBuffer = 512;  // about 12 ms at 44.1 kHz

int fill_from_queue(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* self) {
  static_cast<LiveSound*>(self)->fill(static_cast<std::int16_t*>(out), frames);
  return paContinue;
}

}  // namespace

std::unique_ptr<LiveSound> LiveSound::open(int rate, std::string& notice) {
  QuietStderr quiet;
  if (Pa_Initialize() != paNoError) {
    notice = "No sound: the host's sound system did not start.";
    return nullptr;
  }
  if (Pa_GetDefaultOutputDevice() == paNoDevice) {
    Pa_Terminate();
    notice = "No sound device on this host: the speaker is not played (--quiet hides this).";
    return nullptr;
  }
  // The object is made before the stream because its address goes to the callback as user data,
  // and the callback can run as soon as the stream starts.
  std::unique_ptr<LiveSound> sound(new LiveSound(rate));
  PaStream* stream = nullptr;
  PaError e =
      Pa_OpenDefaultStream(&stream, 0, 1, paInt16, rate, kFramesPerBuffer, &fill_from_queue, sound.get());
  if (e == paNoError) e = Pa_StartStream(stream);
  if (e != paNoError) {
    if (stream) Pa_CloseStream(stream);
    Pa_Terminate();
    notice = std::string("No sound: ") + Pa_GetErrorText(e) + ".";
    return nullptr;
  }
  sound->stream_ = stream;
  return sound;
}

LiveSound::~LiveSound() {
  QuietStderr quiet;
  auto* stream = static_cast<PaStream*>(stream_);
  // Stopping comes first so that the callback has ended before the queue and mutex it uses are
  // destroyed.
  Pa_StopStream(stream);
  Pa_CloseStream(stream);
  Pa_Terminate();
}

void LiveSound::play(std::span<const std::int16_t> samples) {
  std::lock_guard lock(mutex_);
  queue_.insert(queue_.end(), samples.begin(), samples.end());
  // At 44100 samples a second the limit is 11025: a queue grown to 12000 loses its 975 oldest
  // samples.
  if (queue_.size() > max_queued_)
    queue_.erase(queue_.begin(), queue_.end() - static_cast<long>(max_queued_));
}

void LiveSound::fill(std::int16_t* out, std::size_t frames) {
  std::lock_guard lock(mutex_);
  // With 200 samples queued and 512 asked for, 200 are copied and the other 312 become silence.
  const std::size_t n = std::min(frames, queue_.size());
  std::copy_n(queue_.begin(), n, out);
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
  std::fill(out + n, out + frames, std::int16_t{0});
}

}  // namespace zib::app
