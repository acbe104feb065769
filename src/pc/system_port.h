// The system control ports: port 61h (the AT's system control port B, the XT's 8255 PPI port B)
// and port 62h (the XT's 8255 port C), with the PC speaker behind them.
//
//   61h  W  bit 0 gate of PIT channel 2, bit 1 speaker data enable (channel 2's output to the
//           speaker), bits 2-7 kept (on the XT bit 7 acknowledges the keyboard)
//   61h  R  AT: bits 0-3 as written, bit 4 refresh toggle (flips every 15.085 us), bit 5 OUT2
//           XT: the byte last written (an 8255 output port reads back its latch)
//   62h  R  XT: bit 5 OUT2; the configuration switches read as 0. AT: not decoded (FFh).
//
// The speaker sounds channel 2's square wave while bit 1 is set and the gate is open; every change
// of that sound is recorded with its time, for the panel, the traces and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/pit.h"
#include "pc/ports.h"

namespace zib::pc {

struct SpeakerChange {
  Ticks at;
  bool sounding;
  std::uint32_t divisor;  // channel 2's count while sounding, else 0
  double hz() const { return divisor ? static_cast<double>(kPitHz) / divisor : 0.0; }
};

class SystemPort final : public PortDevice {
 public:
  static constexpr std::uint16_t kPortB = 0x61;
  static constexpr std::uint16_t kPortC = 0x62;
  static constexpr std::uint8_t kGate2 = 0x01;
  static constexpr std::uint8_t kSpeakerData = 0x02;
  static constexpr std::uint8_t kRefresh = 0x10;
  static constexpr std::uint8_t kOut2 = 0x20;
  static constexpr std::uint8_t kXtKeyboardAck = 0x80;

  SystemPort(const Cpu& cpu, Pit& pit, MachineClass mc);

  std::uint8_t read(std::uint16_t port) override;
  void write(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t peek(std::uint16_t port) const override;
  TimedRead* timed_read(std::uint16_t port) override {
    return port == kPortB ? &port_b_read_ : port == kPortC ? &port_c_read_ : nullptr;
  }

  std::uint8_t port_b() const { return port_b_; }
  bool speaker_sounding() const { return sounding_; }
  std::uint32_t speaker_divisor() const { return sounding_ ? pit_.divisor2() : 0; }
  const std::vector<SpeakerChange>& speaker_log() const { return log_; }
  // Gives up the changes before `t` that the entry in force at `t` has replaced, for a front end
  // that needs the speaker's past no further back (no sound file, no trace): a long run's log
  // then stays as short as its recent past.
  void forget_speaker_before(Ticks t);

  // On the XT a write that raises bit 7 clears the keyboard's shift register.
  void on_keyboard_ack(std::function<void()> fn) { keyboard_ack_ = std::move(fn); }

 private:
  void record_speaker();
  void reads_changed() {
    port_b_read_.expire();
    port_c_read_.expire();
  }

  const Cpu& cpu_;
  Pit& pit_;
  MachineClass class_;
  std::uint8_t port_b_ = 0;
  TimedRead port_b_read_, port_c_read_;  // what the two ports read until their next change
  bool sounding_ = false;
  std::uint32_t logged_divisor_ = 0;
  std::vector<SpeakerChange> log_;
  std::function<void()> keyboard_ack_;
};

}  // namespace zib::pc
