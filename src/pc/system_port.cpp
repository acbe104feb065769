#include "pc/system_port.h"

#include <algorithm>

namespace zib::pc {

SystemPort::SystemPort(const Cpu& cpu, Pit& pit, MachineClass mc) : cpu_(cpu), pit_(pit), class_(mc) {
  pit_.on_channel2_change([this] {
    reads_changed();
    record_speaker();
  });
}

// What peek() gives, kept with the tick at which the refresh toggle or OUT2 next changes it.
std::uint8_t SystemPort::read(std::uint16_t port) {
  bool xt = class_ == MachineClass::XT;
  if (port == kPortB && !xt) {
    Pit::Level out2 = pit_.out2_level();
    std::uint8_t v = port_b_ & 0x0F;
    if (pit_.refresh_toggle()) v |= kRefresh;
    if (out2.high) v |= kOut2;
    port_b_read_ =
        TimedRead::toggling(v, out2.until, pit_.refresh_toggle_until(), Pit::kRefreshCycle, kRefresh);
    return v;
  }
  if (port == kPortC && xt) {
    Pit::Level out2 = pit_.out2_level();
    port_c_read_ = TimedRead::steady(out2.high ? kOut2 : 0, out2.until);
    return port_c_read_.value;
  }
  // The XT's latch until the next write; the AT's undecoded 62h.
  std::uint8_t v = peek(port);
  if (port == kPortB) port_b_read_ = TimedRead::steady(v, Pit::kNever);
  if (port == kPortC) port_c_read_ = TimedRead::steady(v, Pit::kNever);
  return v;
}

std::uint8_t SystemPort::peek(std::uint16_t port) const {
  bool xt = class_ == MachineClass::XT;
  if (port == kPortB) {
    if (xt) return port_b_;
    std::uint8_t v = port_b_ & 0x0F;
    if (pit_.refresh_toggle()) v |= kRefresh;
    if (pit_.out2()) v |= kOut2;
    return v;
  }
  if (port == kPortC && xt) return pit_.out2() ? kOut2 : 0;
  return 0xFF;
}

void SystemPort::write(std::uint16_t port, std::uint8_t v) {
  if (port != kPortB) return;
  bool ack_rise = (v & kXtKeyboardAck) && !(port_b_ & kXtKeyboardAck);
  port_b_ = v;
  reads_changed();
  pit_.set_gate2(v & kGate2);  // records the speaker itself when the gate changes
  record_speaker();
  if (class_ == MachineClass::XT && ack_rise && keyboard_ack_) keyboard_ack_();
}

void SystemPort::forget_speaker_before(Ticks t) {
  auto in_force =
      std::upper_bound(log_.begin(), log_.end(), t, [](Ticks v, const SpeakerChange& c) { return v < c.at; });
  if (in_force == log_.begin()) return;
  log_.erase(log_.begin(), std::prev(in_force));
  if (log_.capacity() > 2 * log_.size() + 64) log_.shrink_to_fit();
}

// The speaker follows OUT2 only while it runs as a square wave: bit 1 with the gate open and a
// count loaded in mode 3. With the gate shut OUT2 stands high and the cone does not move.
void SystemPort::record_speaker() {
  bool now_sounding = (port_b_ & kSpeakerData) && pit_.gate2() && pit_.divisor2() != 0 && pit_.mode2() == 3;
  std::uint32_t divisor = now_sounding ? pit_.divisor2() : 0;
  if (now_sounding == sounding_ && divisor == logged_divisor_) return;
  sounding_ = now_sounding;
  logged_divisor_ = divisor;
  log_.push_back({cpu_.now(), now_sounding, divisor});
}

}  // namespace zib::pc
