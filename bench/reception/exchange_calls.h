// ZIB installed from the prompt on a simulated PC, taking one call after another through the
// simulated exchange, as a person trying it would: what it logs for each number sent, and what the
// line holds in memory over many calls.
//
// Each call rings; ZIB seizes it by itself (Autolift), asks for the number and logs it; then the
// handset is lifted (the hold lets go), the caller hangs up and the handset is replaced. The exchange's
// response delay varies from call to call, so the calls meet ZIB's frames at every alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "phone/exchange.h"
#include "phone/line.h"

namespace zib::reception {

// The line, the machine and the exchange's way of sending for a run of calls.
struct CallSetup {
  phone::LineSettings line;
  pc::MachineClass machine = pc::MachineClass::AT;
  phone::IncomingCall call;  // all but the number, which each call brings
};

enum class Verdict {
  right,       // the number as sent
  unreadable,  // the number with "?" for one or more digits, the others right
  unknown,     // "Unknown "
  wrong,       // a number whose readable digits are not those sent
};
Verdict judge(const std::string& sent, const std::string& logged);

// A wrong number and what ZIB made of the call: the symbols its receiver stored in its last
// attempt, in the order received (the completing "C" last).
struct WrongNumber {
  std::string sent, logged, stored;
};

struct CallTally {
  int right = 0;
  int unreadable = 0;
  int unknown = 0;
  int wrong = 0;
  int missed = 0;  // calls ZIB logged nothing for
  std::vector<WrongNumber> wrong_numbers;
  int calls() const { return right + unreadable + unknown + wrong + missed; }
  CallTally& operator+=(const CallTally& t);
};

// `calls` calls on one line with `seed`, the i-th from number_for(i).
CallTally calls_through_exchange(const CallSetup& setup, std::uint64_t seed, int calls,
                                 const std::function<std::string(int)>& number_for);
// `calls` clean calls from `number` on a line with `seed`, the line and the exchange as they are
// by default.
CallTally clean_calls(const std::string& number, std::uint64_t seed, int calls);

struct LineMemory {
  int calls = 0;
  std::size_t kept = 0;       // bytes the line holds keeping its whole past (a line sound, a trace)
  std::size_t forgotten = 0;  // ... keeping only what it still needs
};

// The line's memory after each count of `after_calls` (ascending) calls, each held for a few
// seconds of ZIB's alert bursts.
std::vector<LineMemory> line_memory(const std::vector<int>& after_calls);

}  // namespace zib::reception
