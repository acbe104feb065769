#include "pc/cpu.h"

namespace zib::pc {

Cpu::Cpu(Memory& mem, PortBus& ports, Scheduler& sched, MachineClass mc)
    : mem_(mem), ports_(ports), sched_(sched), class_(mc), costs_(costs_for(mc)) {}

FarPtr Cpu::define_code(FarPtr where, Handler fn) {
  code_[key(where)] = std::move(fn);
  return where;
}

void Cpu::fire_due(Ticks until) {
  while (sched_.next_time() <= until) {
    auto [when, fn] = sched_.pop();
    if (when > now_) now_ = when;
    fn();
  }
}

// Hardware interrupts are taken only where time has moved: that is where a real CPU samples INTR,
// between instructions.
void Cpu::deliver_interrupts() {
  while (interrupt_flag_ && pic_ && pic_->interrupt_requested()) {
    std::uint8_t n = pic_->acknowledge();
    ++hardware_interrupts_;
    Registers regs;  // the interrupted code's registers are saved by the handler, not shared
    interrupt(n, regs);
  }
}

void Cpu::after_time_moved() {
  deliver_interrupts();
  if (now_ >= pause_at_ && pause_hook_) pause_hook_();
}

// Long work (a DOS service, a beep) is interruptible: an event that raises a request while the
// flag is set is served at its own time, and the work resumes for what is left of it.
void Cpu::spend(Ticks work) {
  Ticks until = now_ + work;
  while (sched_.next_time() <= until) {
    auto [when, fn] = sched_.pop();
    if (when > now_) now_ = when;
    fn();
    if (interrupt_flag_ && pic_ && pic_->interrupt_requested()) {
      Ticks left = until - now_;
      deliver_interrupts();
      until = now_ + left;
    }
  }
  now_ = until;
  after_time_moved();
}

void Cpu::halt() {
  // A request already waiting ends HLT at once, without time passing.
  if (interrupt_flag_ && pic_ && pic_->interrupt_requested()) {
    after_time_moved();
    return;
  }
  // HLT with nothing scheduled before the pause point waits only until that point.
  Ticks next = sched_.next_time();
  if (next > pause_at_) {
    if (now_ < pause_at_) now_ = pause_at_;
    after_time_moved();
    return;
  }
  fire_due(next);
  after_time_moved();
}

std::uint8_t Cpu::in(std::uint16_t port) {
  ++port_accesses_;
  spend(costs_.port_access);
  std::uint8_t v = ports_.read(port);
  if (port_tap_) port_tap_({now_, port, v, false});
  return v;
}

void Cpu::out(std::uint16_t port, std::uint8_t value) {
  ++port_accesses_;
  spend(costs_.port_access);
  ports_.write(port, value);
  if (port_tap_) port_tap_({now_, port, value, true});
}

void Cpu::run_code(FarPtr where, Registers& regs) {
  auto it = code_.find(key(where));
  if (it == code_.end()) throw UndefinedCode{where};
  // Copy the function: a handler may redefine its own address while it runs.
  Handler fn = it->second;
  fn(regs);
}

void Cpu::interrupt(std::uint8_t n, Registers& regs) {
  bool saved = interrupt_flag_;
  interrupt_flag_ = false;
  run_code(vector(n), regs);
  interrupt_flag_ = saved;
}

void Cpu::chain(FarPtr handler, Registers& regs) {
  bool saved = interrupt_flag_;
  run_code(handler, regs);
  interrupt_flag_ = saved;
}

void Cpu::call(FarPtr routine, Registers& regs) {
  run_code(routine, regs);
}

}  // namespace zib::pc
