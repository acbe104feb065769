// The CPU's interrupt flag across a stretch of ZIB's code, in its two uses: a stretch that runs with
// interrupts off so that no tick comes between its stores (InterruptsOff), and a hook that gives the
// flag back as it found it after a deferred task has enabled interrupts (SavedInterruptFlag).
#pragma once

#include "pc/cpu.h"

namespace zib::core {

// The flag as it was when this was made; restore() sets it so again.
class SavedInterruptFlag {
 public:
  explicit SavedInterruptFlag(pc::Cpu& cpu) : cpu_(cpu), enabled_(cpu.interrupts_enabled()) {}

  void restore() const {
    if (enabled_)
      cpu_.sti();
    else
      cpu_.cli();
  }

 private:
  pc::Cpu& cpu_;
  bool enabled_;
};

// Interrupts off from here to the end of the scope; then the flag as it was found, so that a caller
// that had them off keeps them off.
class InterruptsOff {
 public:
  explicit InterruptsOff(pc::Cpu& cpu) : saved_(cpu) { cpu.cli(); }
  ~InterruptsOff() { saved_.restore(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  SavedInterruptFlag saved_;
};

}  // namespace zib::core
