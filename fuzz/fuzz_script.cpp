// The scenario runner on arbitrary scripts: every script either runs (status 0 or 1) or stops with
// status 2 and a message that begins with its name and the line at fault.
//
// Scripts that would write host files (drive, trace, sound, pictures) are passed over, since the
// fuzzer must not write where it likes; so are those naming a time past a minute, which run as long
// as they say in virtual time and would only be slow, not wrong.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "app/runner/runner.h"

namespace {

bool passed_over(std::string_view text) {
  std::string low(text);
  for (char& c : low) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (std::string_view w : {"drive", "trace", "sound", "picture"})
    if (low.find(w) != std::string::npos) return true;
  for (std::size_t i = 0; i < low.size();) {
    std::size_t end = low.find_first_of(" \t\r\n\"#", i);
    if (end == std::string::npos) end = low.size();
    double v = 0;
    auto r = std::from_chars(low.data() + i, low.data() + end, v);
    if (r.ec == std::errc{} && !(v <= 60)) return true;
    i = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (passed_over(text)) return 0;
  std::ostringstream out;
  int status = zib::app::run_script(text, "fuzz.zs", out);
  if (status < 0 || status > 2) std::abort();
  if (status == 2) {
    // The message is the first line printed: "fuzz.zs:N: ..." with N a line of the script.
    std::string o = out.str();
    std::size_t at = 0;
    if (o.rfind("fuzz.zs:", 0) != 0) std::abort();
    int line = 0;
    auto r = std::from_chars(o.data() + at + 8, o.data() + o.size(), line);
    if (r.ec != std::errc{} || *r.ptr != ':' || line < 1) std::abort();
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (static_cast<std::size_t>(line) > lines) std::abort();
  }
  return 0;
}
