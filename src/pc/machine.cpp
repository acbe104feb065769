/*
 * Wires the chips to the CPU and the port bus, runs the BIOS power-on steps, then lets one CPU
 * thread and its driver take turns. The flag cpu_turn_, guarded by mutex_, says who may run:
 * run_until() sets a pause time, passes the turn and waits, and pause_here() passes it back from
 * inside the running program. stop() passes the turn with stopping_ set, so the CPU thread unwinds
 * by exception and can be joined.
 */
#include "pc/machine.h"

namespace zib::pc {

namespace {
constexpr std::uint16_t kUartBases[4] = {Uart::kCom1, Uart::kCom2, Uart::kCom3, Uart::kCom4};
// COM1 and COM3 share IRQ 4, COM2 and COM4 IRQ 3, as on PC serial cards.
}  // namespace

Machine::Machine(const MachineConfig& cfg)
    : cpu(memory, ports, scheduler, cfg.machine_class),
      pit(cpu, scheduler, pic),
      system_port(cpu, pit, cfg.machine_class),
      bios(cpu, memory),
      keyboard(scheduler, pic, cfg.machine_class),
      keyboard_bios(cpu, memory),
      video(cpu, memory),
      video_bios(cpu, memory, video),
      config_(cfg) {
  cpu.set_interrupt_controller(&pic);
  ports.claim(Pic::kCommandPort, Pic::kDataPort, &pic);
  ports.claim(Pit::kChannel0Port, Pit::kControlPort, &pit);
  ports.claim(SystemPort::kPortB, SystemPort::kPortC, &system_port);
  ports.claim(Keyboard::kDataPort, Keyboard::kDataPort, &keyboard);
  if (cfg.machine_class == MachineClass::AT) {
    ports.claim(Keyboard::kStatusPort, Keyboard::kStatusPort, &keyboard);
  } else {
    // The INT 09h handler pulses port B only on an XT, so only there does the keyboard get its
    // acknowledge this way.
    system_port.on_keyboard_ack([this] { keyboard.acknowledge(); });
  }
  ports.claim(Video::kMonoCrtcPort, Video::kMonoCrtcPort + 1, &video);
  ports.claim(Video::kMonoStatusPort, Video::kMonoStatusPort, &video);
  ports.claim(Video::kAttributePort, Video::kMiscWritePort, &video);
  ports.claim(Video::kMiscReadPort, Video::kMiscReadPort, &video);
  ports.claim(Video::kColourCrtcPort, Video::kColourCrtcPort + 1, &video);
  ports.claim(Video::kColourStatusPort, Video::kColourStatusPort, &video);
  for (int i = 0; i < 4; ++i) {
    uarts_[i] = std::make_unique<Uart>(kUartBases[i]);
    ports.claim(kUartBases[i], static_cast<std::uint16_t>(kUartBases[i] + 7), uarts_[i].get());
    uarts_[i]->on_irq([this, i](bool level) {
      uart_irq_[i] = level;
      int irq = kUartIrq[i];
      bool line = false;
      // The line is the OR of the UARTs on it: when COM1 drops its level while COM3 still holds
      // its own, IRQ 4 stays high.
      for (int j = 0; j < 4; ++j) line = line || (kUartIrq[j] == irq && uart_irq_[j]);
      pic.set_line(irq, line);
    });
  }

  pit.power_on();
  bios.power_on({cfg.monochrome, cfg.boot_seconds});
  keyboard_bios.power_on();
  video_bios.power_on();
  // The BIOS leaves the PIC programmed with IRQ 0-7 at vectors 08h-0Fh, the timer and keyboard
  // open, and interrupts enabled when it hands over to the operating system.
  pic.write(Pic::kDataPort, 0xFC);
  cpu.sti();
}

Machine::~Machine() {
  // The CPU thread uses the members, so it must be joined before they are destroyed.
  stop();
}

void Machine::stop() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // The waiting thread wakes only on cpu_turn_; with stopping_ alone, join() would block for
    // ever.
    cpu_turn_ = true;
    cv_.notify_all();
  }
  thread_.join();
}

void Machine::start(std::function<void()> foreground) {
  foreground_ = std::move(foreground);
  cpu.set_pause(0, [this] { pause_here(); });
  thread_ = std::thread([this] { cpu_thread_main(); });
}

void Machine::cpu_thread_main() {
  {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return cpu_turn_; });
  }
  try {
    if (!stopping_) {
      if (foreground_) foreground_();
      foreground_done_ = true;
      for (;;) cpu.halt();
    }
  } catch (const MachineStopped&) {
  } catch (...) {
    failure_ = std::current_exception();
  }
  std::unique_lock lock(mutex_);
  // A run_until() still waiting is released here, and later calls return or rethrow instead of
  // waiting for a thread that has ended.
  cpu_exited_ = true;
  cpu_turn_ = false;
  cv_.notify_all();
}

void Machine::pause_here() {
  std::unique_lock lock(mutex_);
  cpu_turn_ = false;
  cv_.notify_all();
  cv_.wait(lock, [this] { return cpu_turn_; });
  if (stopping_) throw MachineStopped{};
}

void Machine::run_until(Ticks t) {
  if (!thread_.joinable()) start(nullptr);
  if (cpu_exited_) {
    if (failure_) std::rethrow_exception(failure_);
    return;
  }
  if (t <= cpu.now()) return;
  // Set while the CPU thread still waits for its turn, so the two never touch the pause time
  // together.
  cpu.set_pause_at(t);
  std::unique_lock lock(mutex_);
  cpu_turn_ = true;
  cv_.notify_all();
  cv_.wait(lock, [this] { return !cpu_turn_; });
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace zib::pc
