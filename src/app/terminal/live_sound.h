// The PC's speaker, and on request the line as the adapter hears it, played through the host's
// sound device while the machine runs paced to the wall clock.
//
// The terminal thread hands over the samples of each stretch of virtual time it has run; the sound
// device's own thread takes them from a queue as it plays. The queue is kept short, so what is heard
// lags the screen by little: when the machine gets ahead of the device (a speed above 1, a device
// that plays slowly) the oldest samples are dropped, and when it falls behind the device plays
// silence until more come. The device is PortAudio's default output; a host without one (a
// headless machine) gets a notice and no sound, never an error.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace zib::app {

class LiveSound {
 public:
  // Up to a quarter of a second waits to be played; beyond that the oldest go.
  static constexpr double kMaxQueuedSeconds = 0.25;

  // The default output device at `rate` samples a second, mono, or nothing with the reason in
  // `notice`. The sound system's own complaints while it looks for a device are kept off the
  // terminal.
  static std::unique_ptr<LiveSound> open(int rate, std::string& notice);
  ~LiveSound();
  LiveSound(const LiveSound&) = delete;
  LiveSound& operator=(const LiveSound&) = delete;

  void play(std::span<const std::int16_t> samples);
  // On the sound device's thread: `frames` samples of what is queued, then silence.
  void fill(std::int16_t* out, std::size_t frames);

 private:
  explicit LiveSound(int rate) : max_queued_(static_cast<std::size_t>(rate * kMaxQueuedSeconds)) {}

  void* stream_ = nullptr;  // PaStream
  std::size_t max_queued_;
  std::mutex mutex_;
  std::deque<std::int16_t> queue_;
};

}  // namespace zib::app
