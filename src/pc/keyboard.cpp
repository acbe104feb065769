#include "pc/keyboard.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zib::pc {

void Keyboard::send(std::uint8_t code) {
  queue_.push_back(code);
  refill();
}

void Keyboard::refill() {
  if (full_ || queue_.empty()) return;
  output_ = queue_.front();
  queue_.pop_front();
  full_ = true;
  pic_.set_line(kIrq, true);
}

Ticks Keyboard::type_at(Ticks t, KeyStroke k) {
  static constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 3> kModifierKeys = {{
      {mod::kShift, scan::kLeftShift},
      {mod::kCtrl, scan::kCtrl},
      {mod::kAlt, scan::kAlt},
  }};
  std::vector<std::uint8_t> codes;
  for (auto [bit, code] : kModifierKeys)
    if (k.modifiers & bit) codes.push_back(code);
  codes.push_back(k.scan);
  codes.push_back(static_cast<std::uint8_t>(k.scan | scan::kBreak));
  for (auto it = kModifierKeys.rbegin(); it != kModifierKeys.rend(); ++it)
    if (k.modifiers & it->first) codes.push_back(static_cast<std::uint8_t>(it->second | scan::kBreak));
  return send_at(t, codes);
}

Ticks Keyboard::send_at(Ticks t, std::span<const std::uint8_t> codes) {
  for (std::uint8_t code : codes) {
    sched_.at(t, [this, code] { send(code); });
    t += kStrokeSpacing;
  }
  return t;
}

std::vector<std::uint8_t> alt_keypad_codes(std::uint8_t code) {
  std::vector<std::uint8_t> codes{scan::kAlt};
  const std::string digits = std::to_string(code);
  for (char d : digits) {
    const std::uint8_t key = kKeypadDigitKeys[static_cast<std::size_t>(d - '0')];
    codes.push_back(key);
    codes.push_back(static_cast<std::uint8_t>(key | scan::kBreak));
  }
  codes.push_back(static_cast<std::uint8_t>(scan::kAlt | scan::kBreak));
  return codes;
}

void Keyboard::acknowledge() {
  if (!full_) return;
  full_ = false;
  pic_.set_line(kIrq, false);
  refill();
}

std::uint8_t Keyboard::read(std::uint16_t port) {
  std::uint8_t v = peek(port);
  // The AT's controller frees its buffer when the byte is read; the XT's shift register keeps the
  // byte until the BIOS acknowledges it on port 61h.
  if (port == kDataPort && class_ == MachineClass::AT) acknowledge();
  return v;
}

std::uint8_t Keyboard::peek(std::uint16_t port) const {
  if (port == kDataPort) return output_;
  if (port == kStatusPort && class_ == MachineClass::AT)
    return static_cast<std::uint8_t>(kStatusSystem | kStatusEnabled | (full_ ? kStatusOutputFull : 0));
  return 0xFF;
}

// Controller commands (64h) and keyboard commands (60h: LEDs, typematic rate) have no effect here.
void Keyboard::write(std::uint16_t, std::uint8_t) {}

}  // namespace zib::pc
