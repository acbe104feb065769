// The CPU as the programs on this machine see it: registers, the interrupt flag, the vector table,
// port I/O that costs time, and the points at which hardware interrupts are taken.
//
// Code is C++: a handler or a program routine is a function taking the registers, placed at a
// segment:offset address with define_code(). The 256 vectors at 0000:0000 hold such addresses as
// far pointers in memory, so hooking a vector (INT 21h 35h/25h) and keeping the old address in a
// program's own data works exactly as on the real machine, and chaining is a call of that address.
//
// Time moves only when the CPU does something that costs time (a port access, an I/O delay, a
// service's work) or waits (HLT). At every such point the due events fire and, with the interrupt
// flag set, a pending hardware interrupt is taken: the handler runs as a nested call with the flag
// cleared, and returning from it restores the flag. A handler that sets the flag again can be
// interrupted in turn, which is real recursion on the host stack.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/scheduler.h"

namespace zib::pc {

namespace flags {
inline constexpr std::uint16_t kCarry = 0x0001;
inline constexpr std::uint16_t kZero = 0x0040;
inline constexpr std::uint16_t kInterrupt = 0x0200;
}  // namespace flags

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t si = 0, di = 0, bp = 0;
  std::uint16_t ds = 0, es = 0;
  // Result flags of a service (carry, zero). The interrupt flag is the CPU's own state.
  std::uint16_t flags = 0;

  static std::uint8_t lo(std::uint16_t r) { return static_cast<std::uint8_t>(r); }
  static std::uint8_t hi(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
  static void set_lo(std::uint16_t& r, std::uint8_t v) { r = static_cast<std::uint16_t>((r & 0xFF00) | v); }
  static void set_hi(std::uint16_t& r, std::uint8_t v) {
    r = static_cast<std::uint16_t>((r & 0x00FF) | (v << 8));
  }

  std::uint8_t al() const { return lo(ax); }
  std::uint8_t ah() const { return hi(ax); }
  std::uint8_t bl() const { return lo(bx); }
  std::uint8_t bh() const { return hi(bx); }
  std::uint8_t cl() const { return lo(cx); }
  std::uint8_t ch() const { return hi(cx); }
  std::uint8_t dl() const { return lo(dx); }
  std::uint8_t dh() const { return hi(dx); }
  void set_al(std::uint8_t v) { set_lo(ax, v); }
  void set_ah(std::uint8_t v) { set_hi(ax, v); }
  void set_bl(std::uint8_t v) { set_lo(bx, v); }
  void set_bh(std::uint8_t v) { set_hi(bx, v); }
  void set_cl(std::uint8_t v) { set_lo(cx, v); }
  void set_ch(std::uint8_t v) { set_hi(cx, v); }
  void set_dl(std::uint8_t v) { set_lo(dx, v); }
  void set_dh(std::uint8_t v) { set_hi(dx, v); }

  bool carry() const { return flags & flags::kCarry; }
  void set_carry(bool on) { flags = on ? (flags | flags::kCarry) : (flags & ~flags::kCarry); }
  bool zero() const { return flags & flags::kZero; }
  void set_zero(bool on) { flags = on ? (flags | flags::kZero) : (flags & ~flags::kZero); }
};

// The interrupt controller as the CPU sees it: its INT output, which the CPU samples at every point
// where time moves, and the acknowledge cycle.
class InterruptController {
 public:
  virtual ~InterruptController() = default;
  // High while a request may go to the CPU.
  bool int_output() const { return int_output_; }
  // The vector of the highest-priority request, now in service.
  virtual std::uint8_t acknowledge() = 0;
  // The CPU's bound on how far it may run without looking at INT, which a rise of INT clears, and
  // the CPU's copy of INT, which follows it (the CPU looks at INT far more often than it changes).
  void wake_on_request(std::uint64_t* bound, bool* line) {
    wake_ = bound;
    line_ = line;
    if (line_) *line_ = int_output_;
  }

 protected:
  void set_int_output(bool level) {
    if (level && !int_output_ && wake_) *wake_ = 0;
    int_output_ = level;
    if (line_) *line_ = level;
  }

 private:
  bool int_output_ = false;
  std::uint64_t* wake_ = nullptr;
  bool* line_ = nullptr;
};

// Thrown through whatever is running when the machine is shut down, to unwind the CPU's stack.
struct MachineStopped {};

// Thrown when control reaches an address that holds no code: the machine has crashed.
struct UndefinedCode {
  FarPtr where;
};

// What a stretch of a program's own instructions costs, in the cycles of each class's CPU: the
// program states both figures, and the CPU charges the one for its own class.
struct Cycles {
  std::uint32_t on_8088 = 0;   // XT class, 4.77 MHz
  std::uint32_t on_80286 = 0;  // AT class, kAtCpuHz
};

class Cpu {
 public:
  using Handler = std::function<void(Registers&)>;

  // Costs of the CPU's own work, in master ticks. A port access (IN or OUT with the loop around it)
  // is about a microsecond on an AT (14 ticks, 8 cycles of its 8 MHz 80286 with the I/O bus's wait
  // states) and 12 cycles of a 4.77 MHz XT; an I/O delay is one short jump (7 and 15 cycles).
  struct Costs {
    Ticks port_access;
    Ticks io_delay;
  };
  static Costs costs_for(MachineClass mc) {
    return mc == MachineClass::XT ? Costs{12 * kTicksPerXtCpuCycle, 15 * kTicksPerXtCpuCycle} : Costs{14, 12};
  }

  Cpu(Memory& mem, PortBus& ports, Scheduler& sched, MachineClass mc);

  Memory& memory() { return mem_; }
  MachineClass machine_class() const { return class_; }
  Ticks now() const { return now_; }

  // --- Time
  // The CPU is busy for this long. Most work ends before anything is due: no event, no interrupt
  // to take, no pause; then the clock only moves on.
  void spend(Ticks work) {
    Ticks until = now_ + work;
    if (until < quiet_until_) {
      now_ = until;
      return;
    }
    spend_until(until);
  }
  void halt();  // HLT: wait until the next event has fired
  // The program's own instructions run for this many cycles of this machine's CPU.
  void execute(const Cycles& c) { spend(ticks_for(c)); }
  Ticks ticks_for(const Cycles& c) const {
    return class_ == MachineClass::XT ? xt_cycles(c.on_8088) : at_cycles(c.on_80286);
  }

  // --- Ports
  std::uint8_t in(std::uint16_t port) {
    spend(costs_.port_access);
    std::uint8_t v;
    if (!ports_.read_timed(port, now_, v)) v = ports_.read(port);
    if (tapping_ports_) [[unlikely]]
      report_port_access(port, v, false);
    return v;
  }
  void out(std::uint16_t port, std::uint8_t value) {
    spend(costs_.port_access);
    ports_.write(port, value);
    if (tapping_ports_) [[unlikely]]
      report_port_access(port, value, true);
  }
  void io_delay() { spend(costs_.io_delay); }
  // A tight loop of reads of one port (IN, a test of its bits, a conditional jump back, with a
  // count in CX): reads `port` until its bits in `mask` are `want`, at most `limit` times. Each
  // round costs a port access, the loop's own instructions being in that figure, so the reads come
  // at the times, with the values and with the interrupts between them that as many in() calls
  // would give. Where the port's timed value shows that the coming reads cannot find the bits
  // (and nothing falls due meanwhile), they are counted through at once; the last read is made.
  struct Poll {
    std::uint8_t value = 0;  // the last read
    std::uint32_t reads = 0;
    bool found = false;
  };
  Poll poll(std::uint16_t port, std::uint8_t mask, std::uint8_t want, std::uint32_t limit);

  // --- Interrupts
  void cli() { interrupt_flag_ = false; }
  void sti() { set_interrupt_flag(true); }
  bool interrupts_enabled() const { return interrupt_flag_; }
  void set_interrupt_controller(InterruptController* pic) {
    if (pic_) pic_->wake_on_request(nullptr, nullptr);
    pic_ = pic;
    int_line_ = false;
    if (pic_) pic_->wake_on_request(&quiet_until_, &int_line_);
    quiet_until_ = 0;
  }

  FarPtr vector(std::uint8_t n) const { return mem_.read_far(0, static_cast<std::uint16_t>(n * 4)); }
  void set_vector(std::uint8_t n, FarPtr p) { mem_.write_far(0, static_cast<std::uint16_t>(n * 4), p); }

  // Places code at an address; returns that address for the vector table or a far call.
  FarPtr define_code(FarPtr where, Handler fn);

  // INT n: flags pushed, interrupt flag cleared, the vector's handler called; its return restores
  // the interrupt flag. Result flags come back in regs.flags as the handler left them.
  void interrupt(std::uint8_t n, Registers& regs) {
    if (tapping_interrupts_) [[unlikely]]
      return tapped_interrupt(n, regs);
    const Handler& fn = vector_handler(n);
    bool saved = interrupt_flag_;
    interrupt_flag_ = false;
    fn(regs);
    set_interrupt_flag(saved);
  }
  // PUSHF + CALL FAR: how a hook passes a call to the handler it replaced. The interrupt flag is
  // left as the caller has it and restored on return, as the previous handler's IRET does.
  void chain(FarPtr handler, Registers& regs);
  // CALL FAR to a routine.
  void call(FarPtr routine, Registers& regs);

  // --- Run control (for the machine): at the first point in time at or after pause_at, the CPU
  // calls the pause hook, which returns when the machine is to go on.
  void set_pause(Ticks pause_at, std::function<void()> hook) {
    set_pause_at(pause_at);
    pause_hook_ = std::move(hook);
  }
  void set_pause_at(Ticks pause_at) {
    pause_at_ = pause_at;
    quiet_until_ = 0;
  }

  // Counts of what the CPU did, for tests and benchmarks. Port accesses are not counted: a held
  // call is millions of polls, and a count kept at each was a tenth of its time (a test counts
  // them with on_port_access, a benchmark in its own loop).
  // For tests: every port access as it completes, with the time it completed at.
  struct PortAccess {
    Ticks at;
    std::uint16_t port;
    std::uint8_t value;
    bool write;
  };
  void on_port_access(std::function<void(const PortAccess&)> fn) {
    port_tap_ = std::move(fn);
    tapping_ports_ = static_cast<bool>(port_tap_);
  }
  // For tests: every INT n as it returns, with the registers it was given and those it gave back
  // and the times it was raised and returned at. Nested interrupts are reported before the one
  // they came in; an INT the handler leaves by unwinding (a program's end) is not reported.
  struct InterruptCall {
    std::uint8_t vector;
    Registers in;
    Registers out;
    Ticks raised;
    Ticks returned;
  };
  void on_interrupt(std::function<void(const InterruptCall&)> fn) {
    interrupt_tap_ = std::move(fn);
    tapping_interrupts_ = static_cast<bool>(interrupt_tap_);
  }
  std::uint64_t hardware_interrupts() const { return hardware_interrupts_; }

 private:
  static std::uint32_t key(FarPtr p) { return (std::uint32_t{p.segment} << 16) | p.offset; }
  bool interrupt_due() const { return interrupt_flag_ && int_line_; }
  // With INT low the bound stands: a later rise of INT clears it.
  void set_interrupt_flag(bool on) {
    interrupt_flag_ = on;
    if (on && int_line_) quiet_until_ = 0;
  }
  // Where the next spend() must stop and look: the next event or the pause point, or now while an
  // interrupt is due. The scheduler lowers it for an earlier event, the PIC clears it when INT
  // rises, setting the interrupt flag or the pause point clears it; spend_until() sets it anew.
  void settle() { quiet_until_ = interrupt_due() ? 0 : std::min(sched_.next_time(), pause_at_); }
  void spend_until(Ticks until);
  const Handler* find_code(std::uint32_t k) const;
  void run_code(FarPtr where, Registers& regs);
  // The handler at the address vector n holds. The vector's dword is the code's key (offset low,
  // segment high); each vector remembers the key it last held and that key's handler, so a vector
  // nobody has changed costs one load and one comparison. New code at any address forgets them all.
  const Handler& vector_handler(std::uint8_t n) {
    std::uint32_t k = mem_.read32_flat(std::uint32_t{n} * 4);
    const VectorSlot& v = vectors_[n];
    if (v.key == k && v.handler) return *v.handler;
    return refill_vector(n, k);
  }
  const Handler& refill_vector(std::uint8_t n, std::uint32_t k);
  [[gnu::noinline, gnu::cold]] void tapped_interrupt(std::uint8_t n, Registers& regs);
  // Out of the polling loop's way: a test's tap is called from here.
  [[gnu::noinline, gnu::cold]] void report_port_access(std::uint16_t port, std::uint8_t value, bool write);
  void fire_due(Ticks until);
  void deliver_interrupts();
  void after_time_moved();

  // Code by address: an open-addressed table of the addresses in use, each naming its handler in
  // a store that only grows, so a handler stays where it is while it runs even if its address is
  // given new code meanwhile.
  struct CodeSlot {
    std::uint32_t key = 0;
    const Handler* handler = nullptr;
  };
  std::size_t code_slot(std::uint32_t k) const;
  struct VectorSlot {
    std::uint32_t key = 0;
    const Handler* handler = nullptr;
  };

  Memory& mem_;
  PortBus& ports_;
  Scheduler& sched_;
  MachineClass class_;
  Costs costs_;
  InterruptController* pic_ = nullptr;
  std::vector<CodeSlot> code_slots_ = std::vector<CodeSlot>(256);
  std::size_t code_count_ = 0;
  std::deque<Handler> handlers_;
  std::array<VectorSlot, 256> vectors_{};
  Ticks now_ = 0;
  Ticks quiet_until_ = 0;
  bool interrupt_flag_ = false;
  bool int_line_ = false;  // the interrupt controller's INT output, kept here by the controller
  Ticks pause_at_ = ~Ticks{0};
  std::function<void()> pause_hook_;
  std::function<void(const PortAccess&)> port_tap_;
  bool tapping_ports_ = false;
  std::function<void(const InterruptCall&)> interrupt_tap_;
  bool tapping_interrupts_ = false;
  std::uint64_t hardware_interrupts_ = 0;
};

}  // namespace zib::pc
