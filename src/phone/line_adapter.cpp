#include "phone/line_adapter.h"

namespace zib::phone {

namespace {

// |sin(2 pi 25 t)| exceeds one half from 1/6 to 5/6 of each 20 ms half-cycle of the ring
// current: the optocoupler is on from 3.33 ms to 16.67 ms of every half-cycle.
pc::Ticks ring_edge_time(pc::Ticks start, long index) {
  double half_cycle = 0.5 / LineAdapter::kRingHz;
  double within = (index % 2 == 0) ? half_cycle / 6 : half_cycle * 5 / 6;
  return start + pc::seconds(static_cast<double>(index / 2) * half_cycle + within);
}

}  // namespace

const AdapterName& adapter_name(AdapterKind k) {
  for (const AdapterName& a : kAdapterNames)
    if (a.kind == k) return a;
  return kAdapterNames[0];
}

std::optional<AdapterKind> adapter_named(std::string_view name) {
  for (const AdapterName& a : kAdapterNames)
    if (a.name == name) return a.kind;
  return std::nullopt;
}

LineAdapter::LineAdapter(const pc::Cpu& cpu, pc::Scheduler& sched, pc::Uart& uart, LineAudio& audio,
                         const TelephoneSet& set, const AdapterSettings& settings)
    : cpu_(cpu),
      uart_(uart),
      audio_(audio),
      set_(set),
      kind_(settings.kind),
      path_(audio, settings.gain),
      ring_timer_(sched) {}

void LineAdapter::modem_control(bool dtr, bool rts) {
  bool was_looped = looped();
  bool was_sending = dtr_ && rts_;
  if (rts && !rts_) {
    path_.listening_from(cpu_.now());
    ++stretch_;
  }
  dtr_ = dtr;
  rts_ = rts;
  bool sending = dtr_ && rts_;
  if (sending != was_sending) {
    int step = sending ? 1 : -1;
    audio_.add_transmit_step(cpu_.now(), step);
    if (on_transmit_) on_transmit_(cpu_.now(), step);
  }
  if (looped() != was_looped && on_loop_change_) on_loop_change_();
}

void LineAdapter::hear(double tone_peak) {
  if (tone_peak > 0) {
    if (verdict_stretch_ != stretch_ || !verdict_) {
      verdict_stretch_ = stretch_;
      verdict_ = true;
      heard_ = false;
    }
    heard_ = heard_ || tone_peak > mc1489::kTurnOn;
  }
}

bool LineAdapter::cts_at(pc::Ticks t) {
  return kind_ == AdapterKind::ideal ? audio_.at(t) > 0 : path_.cts_at(t);
}

pc::ModemInputs LineAdapter::modem_inputs() {
  pc::ModemInputs in;
  if (rts_ && kind_ == AdapterKind::ideal) {
    in.cts = cts_at(cpu_.now());
  } else if (rts_) {
    ReceivePath::Heard h = path_.listen_at(cpu_.now());
    hear(h.tone_peak);
    in.cts = h.cts;
  }
  in.ri = ri_;
  in.dcd = set_.off_hook();
  return in;
}

// Every sample is heard, CTS left out or not, so that hears_nothing() is the same either way. No
// output pin changes before the next sample, so RTS and the stretch stay those of this one.
std::optional<pc::ModemInputs> LineAdapter::modem_inputs_but_cts() {
  cts_left_out_at_ = cpu_.now();
  if (rts_ && kind_ != AdapterKind::ideal) hear(path_.tone_peak_at(cts_left_out_at_));
  pc::ModemInputs in;
  in.ri = ri_;
  in.dcd = set_.off_hook();
  return in;
}

bool LineAdapter::left_out_cts() {
  return rts_ && cts_at(cts_left_out_at_);
}

void LineAdapter::set_ringing(bool on) {
  if (on == ringing_) return;
  ringing_ = on;
  if (on) {
    pc::Ticks start = cpu_.now();
    ring_timer_.at(ring_edge_time(start, 0), [this, start] { ring_edge(start, 0); });
    return;
  }
  ring_timer_.cancel();
  if (ri_) {
    ri_ = false;
    uart_.inputs_changed();
  }
}

void LineAdapter::ring_edge(pc::Ticks start, long index) {
  ri_ = index % 2 == 0;
  uart_.inputs_changed();
  ring_timer_.at(ring_edge_time(start, index + 1), [this, start, index] { ring_edge(start, index + 1); });
}

}  // namespace zib::phone
