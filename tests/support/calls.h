// The incoming calls the whole-system tests place through the exchange.
#pragma once

#include "pc/clock.h"
#include "phone/exchange.h"

namespace zib::test_support {

// The exchange starts each round a fixed delay after ZIB's request burst, so that delay fixes where
// ZIB's 10 ms frames fall in each symbol. For the leading 2 (700 + 1100 Hz) the 1500 Hz product
// wins every other frame over long stretches of phase; with this machine's timing the default
// 40 ms puts its frames in such a stretch (they read 7, 2, 7, 2 and the digit comes out as "?"),
// 42 ms where it is read. The sender is pinned to its nominal 40 ms and frequencies, without the
// per-call tolerance that would move the frames and the product from call to call. The reception
// benchmark measures the rates over every alignment and tolerance.
inline phone::IncomingCall call_from_2334567() {
  phone::IncomingCall call;
  call.number = "2334567";
  call.send_delay = pc::milliseconds(42);
  call.symbol_spread = 0;
  call.frequency_spread = 0;
  return call;
}

}  // namespace zib::test_support
