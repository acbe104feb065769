#include "zib/window/dial_pane.h"

#include <algorithm>
#include <array>

#include "zib/dialer/pulse_dialer.h"
#include "zib/window/bios.h"
#include "zib/window/line_editor.h"

namespace zib::window::dial_pane {

Redraw type_and_dial(pc::Cpu& cpu, core::ResidentState& state, const KeyEntry&) {
  for (;;) {
    state.digit_filter_active = 1;
    state.dial_string.fill(' ');
    auto typed = run_line_editor(cpu, state, LineEditor(std::span(state.dial_string)), kField,
                                 state.settings.colour_text);
    state.digit_filter_active = 0;
    if (!typed || *typed == 0) return Redraw::bar;
    if (!dialer::is_wait(state.dial_string[0])) break;  // a number may not begin with a wait
  }
  dialer::start_dial(cpu, state);
  return Redraw::bar;
}

bool filter_dial_key(pc::Cpu& cpu, core::ResidentState& state) {
  auto key = bios::key_waiting(cpu);
  if (!key) return false;
  if (std::ranges::find(state.dial_key_scancodes, *key >> 8) != state.dial_key_scancodes.end()) return false;
  bios::take_key(cpu);
  return true;
}

namespace {

constexpr std::array<KeyEntry, 1> kDialKeys{{
    {key::kF4, type_and_dial},
}};

}  // namespace

constexpr Pane kPane{.keys = kDialKeys,
                     .help = text_of<&core::ResidentState::text_edit_dial>,
                     .help_end = nullptr,
                     .bar = core::pane_bar(FocusPane::dial),
                     .last_bar = nullptr,
                     .file = nullptr};

}  // namespace zib::window::dial_pane
