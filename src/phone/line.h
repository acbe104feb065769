// The telephone line of one simulated PC: the adapter on a serial port, the telephone set beside
// it and the exchange, wired together and plugged into the port.
//
//   phone::Line line(machine, 1, seed);   // on COM1
//   line.place_call(call);                // ring; the exchange takes it from there
//   line.lift_handset();
//
// The line's loop is the adapter's (DTR or RTS) or the set's; every change of either goes to the
// exchange. Everything the line does runs on the machine's scheduler, so the calls here are made
// while the machine stands still (between run_until() calls, or from a scheduled event). The
// machine must outlive the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/machine.h"
#include "pc/scheduler.h"
#include "phone/audio.h"
#include "phone/exchange.h"
#include "phone/line_adapter.h"
#include "phone/telephone_set.h"
#include "phone/timeline.h"

namespace zib::phone {

// What a line is made of, fixed when it is plugged in: the adapter and the subscriber's loop
// between the exchange and the line's end.
struct LineSettings {
  AdapterSettings adapter{};
  double loop_km = SubscriberLoop::kDefaultKm;
};

class Line {
 public:
  Line(pc::Machine& machine, int com_port, std::uint64_t seed, const LineSettings& settings = {});
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // --- The caller's side of incoming calls
  bool place_call(const IncomingCall& call) { return exchange_.place_call(call); }
  void hang_up_caller() { exchange_.hang_up_caller(); }

  // --- The telephone set
  void lift_handset() { set_.lift(); }
  void replace_handset() { set_.replace(); }
  bool handset_off_hook() const { return set_.off_hook(); }

  // --- Numbers dialled on the line
  void set_number(const std::string& digits, const DialBehaviour& what) {
    exchange_.set_number(digits, what);
  }
  void forget_number(const std::string& digits) { exchange_.forget_number(digits); }
  void set_unknown_number(const DialBehaviour& what) { exchange_.set_unknown_number(what); }
  const std::vector<std::string>& dialled() const { return exchange_.dialled(); }
  // The digits of the latest outgoing call ("" before any).
  std::string last_dialled() const { return dialled().empty() ? std::string() : dialled().back(); }

  // --- Line-wide noise from now on, on top of what calls bring; nullopt ends it
  void set_noise(std::optional<double> dbm0);

  // --- What the line keeps of its past. By default all of it: outputs made from the whole run
  // (the line's sound, the trace) and tests that look back need it. Without them a front end
  // keeps only the last seconds of the audio (what CTS and a live sound can still read) and the
  // last minute of the timeline (what the telephone panel shows), so that a session of any
  // length holds about the same memory.
  struct History {
    bool audio = true;
    bool timeline = true;
  };
  void keep_history(History h);
  static constexpr pc::Ticks kRecentAudio = pc::seconds(5);
  static constexpr pc::Ticks kRecentEvents = pc::seconds(60);
  // Host memory held for the audio and the timeline.
  std::size_t bytes_held() const;

  // --- Observation
  const Timeline& timeline() const { return timeline_; }
  double audio(pc::Ticks t) const { return audio_.at(t); }
  bool looped() const { return adapter_.looped() || set_.off_hook(); }

  const LineSettings& settings() const { return settings_; }
  LineAdapter& adapter() { return adapter_; }
  Exchange& exchange() { return exchange_; }
  LineAudio& line_audio() { return audio_; }

 private:
  void loop_may_have_changed();
  void forget_old();

  pc::Machine& machine_;
  pc::Uart& uart_;
  std::uint64_t seed_;
  LineSettings settings_;
  Timeline timeline_;
  LineAudio audio_;
  TelephoneSet set_;
  LineAdapter adapter_;
  Exchange exchange_;
  bool looped_ = false;
  std::optional<std::size_t> noise_segment_;
  History history_;
  pc::Timer forget_timer_;
};

}  // namespace zib::phone
