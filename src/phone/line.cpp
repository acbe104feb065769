#include "phone/line.h"

#include <algorithm>
#include <stdexcept>

namespace zib::phone {

namespace {

pc::Uart& port(pc::Machine& m, int n) {
  if (n < 1 || n > 4) throw std::invalid_argument("serial port must be 1 to 4");
  return m.com(n);
}

}  // namespace

Line::Line(pc::Machine& machine, int com_port, std::uint64_t seed, const LineSettings& settings)
    : machine_(machine),
      uart_(port(machine, com_port)),
      seed_(seed),
      settings_(settings),
      audio_(SubscriberLoop(settings.loop_km)),
      adapter_(machine.cpu, machine.scheduler, uart_, audio_, set_, settings.adapter),
      exchange_(machine.cpu, machine.scheduler, adapter_, audio_, timeline_, seed),
      forget_timer_(machine.scheduler) {
  adapter_.on_loop_change([this] { loop_may_have_changed(); });
  adapter_.on_transmit_step([this](pc::Ticks when, int) { exchange_.transmit_step(when); });
  set_.on_change([this](bool off_hook) {
    timeline_.push_back(
        {machine_.now(), off_hook ? EventKind::handset_lifted : EventKind::handset_replaced, 0});
    adapter_.set_changed();
    loop_may_have_changed();
  });
  uart_.connect(&adapter_);
  loop_may_have_changed();
}

Line::~Line() {
  uart_.connect(nullptr);
}

void Line::loop_may_have_changed() {
  bool now = looped();
  if (now == looped_) return;
  looped_ = now;
  exchange_.raw_loop_changed(now);
}

void Line::keep_history(History h) {
  history_ = h;
  if (h.audio && h.timeline) {
    forget_timer_.cancel();
  } else if (!forget_timer_.armed()) {
    forget_old();
  }
}

// Once a second while some of the past is not kept.
void Line::forget_old() {
  pc::Ticks now = machine_.now();
  if (!history_.audio && now > kRecentAudio) {
    uart_.settle_cts();  // a CTS left out of a sample, while the audio it comes from is kept
    audio_.forget_before(now - kRecentAudio);
  }
  if (!history_.timeline && now > kRecentEvents) {
    auto keep = std::find_if(timeline_.begin(), timeline_.end(),
                             [from = now - kRecentEvents](const Event& e) { return e.time >= from; });
    timeline_.erase(timeline_.begin(), keep);
    if (timeline_.capacity() > 2 * timeline_.size() + 64) timeline_.shrink_to_fit();
  }
  forget_timer_.at(now + pc::seconds(1), [this] { forget_old(); });
}

std::size_t Line::bytes_held() const {
  return audio_.bytes_held() + timeline_.capacity() * sizeof(Event);
}

void Line::set_noise(std::optional<double> dbm0) {
  pc::Ticks t = machine_.now();
  if (noise_segment_) audio_.end_segment(*noise_segment_, t);
  noise_segment_.reset();
  if (dbm0)
    noise_segment_ = audio_.add({t, kForever, Noise{mix(seed_ ^ 0x4C494E45ull, t), rms_amplitude(*dbm0)}});
}

}  // namespace zib::phone
