// The terminal's key decoder on arbitrary bytes: it never crashes, never takes more bytes than it
// was given, never makes more keys than bytes, and with no more bytes to come takes them all.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/terminal/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool final : {false, true}) {
    auto d = zib::app::decode_keys(bytes, final);
    if (d.consumed > size || d.events.size() > size) std::abort();
    if (final && d.consumed != size) std::abort();
    // What was left pending decodes on its own once the terminal has nothing more to send.
    auto rest = zib::app::decode_keys(bytes.substr(d.consumed), true);
    if (rest.consumed != size - d.consumed || rest.events.size() > size - d.consumed) std::abort();
  }
  return 0;
}
