#include "pc/cpu.h"

namespace zib::pc {

Cpu::Cpu(Memory& mem, PortBus& ports, Scheduler& sched, MachineClass mc)
    : mem_(mem), ports_(ports), sched_(sched), class_(mc), costs_(costs_for(mc)) {
  sched_.watch_earliest(&quiet_until_);
}

// Fibonacci hashing of the address; the table is kept at most half full.
std::size_t Cpu::code_slot(std::uint32_t k) const {
  std::size_t mask = code_slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>((k * 0x9E3779B9u) >> 8) & mask;
  while (code_slots_[i].handler && code_slots_[i].key != k) i = (i + 1) & mask;
  return i;
}

const Cpu::Handler* Cpu::find_code(std::uint32_t k) const {
  return code_slots_[code_slot(k)].handler;
}

FarPtr Cpu::define_code(FarPtr where, Handler fn) {
  if (2 * (code_count_ + 1) > code_slots_.size()) {
    std::vector<CodeSlot> old(2 * code_slots_.size());
    old.swap(code_slots_);
    for (const CodeSlot& s : old)
      if (s.handler) code_slots_[code_slot(s.key)] = s;
  }
  CodeSlot& slot = code_slots_[code_slot(key(where))];
  if (!slot.handler) ++code_count_;
  handlers_.push_back(std::move(fn));
  slot = {key(where), &handlers_.back()};
  vectors_.fill({});
  return where;
}

void Cpu::fire_due(Ticks until) {
  while (sched_.next_time() <= until) {
    Ticks when = sched_.next_time();
    if (when > now_) now_ = when;
    sched_.fire_next();
  }
}

// Hardware interrupts are taken only where time has moved: that is where a real CPU samples INTR,
// between instructions.
void Cpu::deliver_interrupts() {
  while (interrupt_due()) {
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
void Cpu::spend_until(Ticks until) {
  while (sched_.next_time() <= until) {
    Ticks when = sched_.next_time();
    if (when > now_) now_ = when;
    sched_.fire_next();
    if (interrupt_due()) {
      Ticks left = until - now_;
      deliver_interrupts();
      until = now_ + left;
    }
  }
  now_ = until;
  after_time_moved();
  settle();
}

void Cpu::halt() {
  // A request already waiting ends HLT at once, without time passing.
  if (interrupt_due()) {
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

Cpu::Poll Cpu::poll(std::uint16_t port, std::uint8_t mask, std::uint8_t want, std::uint32_t limit) {
  const Ticks cost = costs_.port_access;
  Poll p;
  while (p.reads < limit) {
    // A test's tap sees every read, so with it each one is made.
    const TimedRead* t = tapping_ports_ ? nullptr : ports_.timed(port);
    if (t && now_ + cost < t->limit && (t->value & mask) != want) {
      // The bits stand until the value ends (a bit that toggles by itself, if outside the mask,
      // leaves them as they are); a read k rounds on completes at now + k * cost, and those before
      // the bound are answered by the timed value without anything falling due.
      const Ticks steady = (mask & t->toggle_bit) ? t->limit : t->until;
      const Ticks bound = std::min(steady, quiet_until_);
      if (bound > now_ + cost) {
        const Ticks fit = (bound - 1 - now_) / cost;
        const Ticks skip = std::min<Ticks>(fit, limit - p.reads - 1);
        now_ += skip * cost;
        p.reads += static_cast<std::uint32_t>(skip);
      }
    }
    p.value = in(port);
    ++p.reads;
    if ((p.value & mask) == want) {
      p.found = true;
      break;
    }
  }
  return p;
}

void Cpu::run_code(FarPtr where, Registers& regs) {
  const Handler* fn = find_code(key(where));
  if (!fn) throw UndefinedCode{where};
  (*fn)(regs);
}

const Cpu::Handler& Cpu::refill_vector(std::uint8_t n, std::uint32_t k) {
  const Handler* fn = find_code(k);
  if (!fn) throw UndefinedCode{FarPtr{static_cast<std::uint16_t>(k >> 16), static_cast<std::uint16_t>(k)}};
  vectors_[n] = {k, fn};
  return *fn;
}

void Cpu::report_port_access(std::uint16_t port, std::uint8_t value, bool write) {
  port_tap_({now_, port, value, write});
}

void Cpu::tapped_interrupt(std::uint8_t n, Registers& regs) {
  InterruptCall c{n, regs, {}, now_, 0};
  const Handler& fn = vector_handler(n);
  bool saved = interrupt_flag_;
  interrupt_flag_ = false;
  fn(regs);
  set_interrupt_flag(saved);
  c.out = regs;
  c.returned = now_;
  interrupt_tap_(c);
}

void Cpu::chain(FarPtr handler, Registers& regs) {
  bool saved = interrupt_flag_;
  run_code(handler, regs);
  set_interrupt_flag(saved);
}

void Cpu::call(FarPtr routine, Registers& regs) {
  run_code(routine, regs);
}

}  // namespace zib::pc
