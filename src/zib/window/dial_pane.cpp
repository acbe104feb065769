#include "zib/window/dial_pane.h"

#include <array>

namespace zib::window::dial_pane {

namespace {

constexpr std::array<KeyEntry, 1> kDialKeys{{
    {key::kTab, cycle_focus},
}};

}  // namespace

// Nothing sets digit_filter_active until the number entry is built, so no key is filtered yet.
bool filter_dial_key(pc::Cpu&, core::ResidentState&) {
  return false;
}

std::span<const KeyEntry> dial_keys() {
  return kDialKeys;
}

}  // namespace zib::window::dial_pane
