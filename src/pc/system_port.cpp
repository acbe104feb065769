#include "pc/system_port.h"

namespace zib::pc {

SystemPort::SystemPort(const Cpu& cpu, Pit& pit, MachineClass mc) : cpu_(cpu), pit_(pit), class_(mc) {
  pit_.on_channel2_change([this] { record_speaker(); });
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
  pit_.set_gate2(v & kGate2);  // records the speaker itself when the gate changes
  record_speaker();
  if (class_ == MachineClass::XT && ack_rise && keyboard_ack_) keyboard_ack_();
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
