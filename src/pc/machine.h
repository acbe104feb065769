// The simulated PC: its chips wired together, and the thread its CPU runs on.
//
// Everything that runs on the machine (the BIOS, DOS, the programs, ZIB) runs on one thread of its
// own, the CPU's. Whoever drives the machine (a test, the scenario runner, the terminal) calls
// run_until(): the CPU thread runs until virtual time reaches that point and then stops where it is,
// deep inside whatever it was doing, and hands control back. While it stands still the driver may
// look at and change anything (type a key, lift the handset, read video memory); the hand-over
// through one mutex orders every access, so the two threads never run at once and a run is the
// same every time.
#pragma once

#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/keyboard.h"
#include "pc/keyboard_bios.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/scheduler.h"
#include "pc/system_port.h"
#include "pc/uart.h"
#include "pc/video.h"
#include "pc/video_bios.h"

namespace zib::pc {

struct MachineConfig {
  MachineClass machine_class = MachineClass::AT;
  bool monochrome = false;
  std::uint32_t boot_seconds = 0;  // time of day at power-on
};

class Machine {
 public:
  // The IRQ line of COM1 to COM4 (index 0 to 3), and the vector the master PIC gives it.
  static constexpr int kUartIrq[4] = {4, 3, 4, 3};
  static constexpr std::uint8_t uart_vector(int com_port) {
    return static_cast<std::uint8_t>(0x08 + kUartIrq[com_port - 1]);
  }

  explicit Machine(const MachineConfig& cfg = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Starts the CPU thread with the foreground program; when it returns the CPU halts in a loop,
  // still serving interrupts. Nothing runs until the first run_until().
  void start(std::function<void()> foreground);
  // Runs the machine until virtual time t (a time already passed returns at once). Rethrows on this
  // thread whatever ended the CPU thread abnormally (a crash of the simulated program).
  void run_until(Ticks t);
  void run_for(Ticks dt) { run_until(now() + dt); }
  // Ends the CPU thread for good, unwinding whatever runs on it; the destructor does it too. For
  // owners of models that the CPU thread uses, which must outlive it.
  void stop();
  // Whether the foreground program has returned.
  bool foreground_done() const { return foreground_done_; }

  Ticks now() const { return cpu.now(); }
  const MachineConfig& config() const { return config_; }
  Uart& com(int n) { return *uarts_[n - 1]; }  // COM1..COM4

  Memory memory;
  PortBus ports;
  Scheduler scheduler;
  Cpu cpu;
  Pic pic;
  Pit pit;
  SystemPort system_port;
  Bios bios;
  Keyboard keyboard;
  KeyboardBios keyboard_bios;
  Video video;
  VideoBios video_bios;

 private:
  void cpu_thread_main();
  void pause_here();  // on the CPU thread: hand control back and wait for the next run

  MachineConfig config_;
  std::array<std::unique_ptr<Uart>, 4> uarts_;
  std::array<bool, 4> uart_irq_{};

  std::function<void()> foreground_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool cpu_turn_ = false;
  bool stopping_ = false;
  bool cpu_exited_ = false;
  bool foreground_done_ = false;
  std::exception_ptr failure_;
};

}  // namespace zib::pc
