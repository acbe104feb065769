// The telephone set that shares the line with the adapter.
//
// Lifting the handset loops the line, as the set's hook switch does, and the adapter reports the
// set's loop current on DCD. A script or the person at the terminal lifts and replaces it.
#pragma once

#include <functional>

namespace zib::phone {

class TelephoneSet {
 public:
  void lift() { set(true); }
  void replace() { set(false); }
  bool off_hook() const { return off_hook_; }
  // Called after every change of the hook switch.
  void on_change(std::function<void(bool off_hook)> fn) { on_change_ = std::move(fn); }

 private:
  void set(bool off) {
    if (off == off_hook_) return;
    off_hook_ = off;
    if (on_change_) on_change_(off);
  }

  bool off_hook_ = false;
  std::function<void(bool)> on_change_;
};

}  // namespace zib::phone
