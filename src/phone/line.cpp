#include "phone/line.h"

#include <stdexcept>

namespace zib::phone {

namespace {

pc::Uart& port(pc::Machine& m, int n) {
  if (n < 1 || n > 4) throw std::invalid_argument("serial port must be 1 to 4");
  return m.com(n);
}

}  // namespace

Line::Line(pc::Machine& machine, int com_port, std::uint64_t seed)
    : machine_(machine),
      uart_(port(machine, com_port)),
      seed_(seed),
      adapter_(machine.cpu, machine.scheduler, uart_, audio_, set_),
      exchange_(machine.cpu, machine.scheduler, adapter_, audio_, timeline_, seed) {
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

void Line::set_noise(std::optional<double> dbm0) {
  pc::Ticks t = machine_.now();
  if (noise_segment_) audio_.end_segment(*noise_segment_, t);
  noise_segment_.reset();
  if (dbm0)
    noise_segment_ = audio_.add({t, kForever, Noise{mix(seed_ ^ 0x4C494E45ull, t), rms_amplitude(*dbm0)}});
}

}  // namespace zib::phone
