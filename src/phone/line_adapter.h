// The line adapter: the box between the telephone line and a PC serial port's modem lines.
//
// Outputs of the port, as the adapter uses them:
//   DTR  loops the line through a holding coil: the line is held (and pulses are dialled with it)
//   RTS  loops the line through the listening amplifier, which it powers (phone/receive_path.h); while
//        DTR holds the line, RTS also switches a transmit current, so RTS switched at audio rate
//        puts that square wave on the line (ZIB's request tone and alert bursts)
// Inputs of the port:
//   CTS  while RTS is on: the line audio as the adapter's receive path makes it one bit
//        (phone/receive_path.h): amplified in the telephone band and switched by the serial
//        card's MC1489 at its two thresholds, 1 while the audio is above them; or, as the named
//        choice `ideal`, the line audio sliced at exactly zero volts, 1 while it is above zero.
//        Taken at the instant the modem status register is read; low while RTS is off
//   DSR  not connected (always low)
//   RI   ring detector: an optocoupler behind a bridge rectifier, on while the 25 Hz ringing
//        current is above half its peak; it pulses twice per ring-current cycle, so a ring second
//        gives 50 trailing edges, each a TERI change in the UART
//   DCD  loop current through the telephone set: high while its handset is off hook
// The line is looped while DTR or RTS is on, or while the set is off hook.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "pc/cpu.h"
#include "pc/scheduler.h"
#include "pc/uart.h"
#include "phone/audio.h"
#include "phone/receive_path.h"
#include "phone/telephone_set.h"

namespace zib::phone {

// How the adapter makes the line audio one bit on CTS.
enum class AdapterKind {
  rs232,  // the receive path as built: coupling, amplifier, the MC1489's two thresholds
  ideal,  // the line audio sliced at exactly zero volts
};
struct AdapterName {
  std::string_view name;
  AdapterKind kind;
  std::string_view what;  // for the panel and --help
};
inline constexpr AdapterName kAdapterNames[] = {
    {"rs232", AdapterKind::rs232, "amplified, switched at the MC1489's 1.25 and 1.0 V"},
    {"ideal", AdapterKind::ideal, "the line audio sliced at exactly zero volts"},
};
inline constexpr AdapterKind kDefaultAdapter = AdapterKind::rs232;
const AdapterName& adapter_name(AdapterKind k);
std::optional<AdapterKind> adapter_named(std::string_view name);

struct AdapterSettings {
  AdapterKind kind = kDefaultAdapter;
  // The listening amplifier's gain (rs232); another than the designer's is for measurements.
  double gain = ListeningAmplifier::kGain;
};

class LineAdapter final : public pc::ModemConnection {
 public:
  static constexpr double kRingHz = 25;

  LineAdapter(const pc::Cpu& cpu, pc::Scheduler& sched, pc::Uart& uart, LineAudio& audio,
              const TelephoneSet& set, const AdapterSettings& settings = {});

  AdapterKind kind() const { return kind_; }
  // While the adapter last listened (RTS on) the line carried tones or a voice, but never loud
  // enough to reach its receiver's turn-on threshold: CTS could not follow them.
  bool hears_nothing() const { return verdict_ && !heard_; }

  void modem_control(bool dtr, bool rts) override;
  pc::ModemInputs modem_inputs() override;
  std::optional<pc::ModemInputs> modem_inputs_but_cts() override;
  bool left_out_cts() override;

  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  // Looped by the adapter itself (the telephone set loops the line on its own).
  bool looped() const { return dtr_ || rts_; }

  // The exchange puts ringing current on the line or takes it off; the ring-current cycle starts
  // at the instant ringing starts.
  void set_ringing(bool on);
  bool ringing() const { return ringing_; }
  bool ring_indicator() const { return ri_; }

  // The telephone set's hook switch changed: DCD follows it.
  void set_changed() { uart_.inputs_changed(); }

  // Called after DTR or RTS changed the adapter's own loop.
  void on_loop_change(std::function<void()> fn) { on_loop_change_ = std::move(fn); }
  // Called at every step of the transmit current (DTR and RTS both on, or not any more).
  void on_transmit_step(std::function<void(pc::Ticks, int)> fn) { on_transmit_ = std::move(fn); }

 private:
  void ring_edge(pc::Ticks start, long index);

  // What the adapter makes of the line at `t` (RTS on), and whether the receive path hears the
  // tones and voices there, given the peak they reach at its receiver (see hears_nothing()).
  bool cts_at(pc::Ticks t);
  void hear(double tone_peak);

  const pc::Cpu& cpu_;
  pc::Uart& uart_;
  LineAudio& audio_;
  const TelephoneSet& set_;
  AdapterKind kind_;
  ReceivePath path_;
  pc::Timer ring_timer_;
  bool dtr_ = false, rts_ = false;
  pc::Ticks cts_left_out_at_ = 0;
  // Listening stretches (RTS on) counted; the latest in which a read found tones on the line, and
  // whether one of its reads found them reaching the receiver's threshold.
  std::uint64_t stretch_ = 0, verdict_stretch_ = 0;
  bool verdict_ = false, heard_ = false;
  bool ringing_ = false, ri_ = false;
  std::function<void()> on_loop_change_;
  std::function<void(pc::Ticks, int)> on_transmit_;
};

}  // namespace zib::phone
