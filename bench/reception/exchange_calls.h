// ZIB installed from the prompt on a simulated PC, taking one clean call after another through the
// simulated exchange, as a person trying it would: what it logs for each number sent, and what the
// line holds in memory over many calls.
//
// Each call rings; ZIB seizes it by itself (Autolift), asks for the number and logs it; then the
// handset is lifted (the hold lets go), the caller hangs up and the handset is replaced. The exchange's
// response delay varies from call to call, so the calls meet ZIB's frames at every alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zib::reception {

struct CallTally {
  int right = 0;       // the number as sent
  int unreadable = 0;  // the number with "?" for one or more digits, the others right
  int unknown = 0;     // "Unknown "
  int wrong = 0;       // a number without "?" that differs from the one sent
  std::vector<std::string> wrong_numbers;
};

// `calls` clean calls from `number` on a line with `seed`.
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
