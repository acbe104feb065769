#include "app/values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>

#include "phone/loop.h"

namespace zib::app::values {

namespace {

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One or two digits, as H, M and S are written.
std::optional<int> clock_field(std::string_view s) {
  if (s.size() > 2 || !digits(s)) return std::nullopt;
  return s.size() == 1 ? s[0] - '0' : (s[0] - '0') * 10 + (s[1] - '0');
}

}  // namespace

std::string lower(std::string_view word) {
  std::string out(word);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<long> whole_number(std::string_view word, int base) {
  std::string_view v = word;
  if (base == 16) {
    if (v.size() > 2 && (v.substr(0, 2) == "0x" || v.substr(0, 2) == "0X")) v.remove_prefix(2);
    if (!v.empty() && (v.back() == 'h' || v.back() == 'H')) v.remove_suffix(1);
  }
  long n = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), n, base);
  if (v.empty() || r.ec != std::errc{} || r.ptr != v.data() + v.size() || n < 0) return std::nullopt;
  return n;
}

std::optional<double> decimal(std::string_view word) {
  double v = 0;
  auto r = std::from_chars(word.data(), word.data() + word.size(), v);
  // from_chars takes "inf" and "nan" too.
  if (r.ec != std::errc{} || r.ptr != word.data() + word.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> signed_decimal(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  return decimal(word);
}

std::optional<double> seconds(std::string_view word) {
  auto v = decimal(word);
  if (!v || !(*v >= 0)) return std::nullopt;
  return v;
}

std::optional<pc::MachineClass> machine_class(std::string_view word) {
  const std::string v = lower(word);
  if (v == "at") return pc::MachineClass::AT;
  if (v == "xt") return pc::MachineClass::XT;
  return std::nullopt;
}

std::optional<pc::DosDate> date(std::string_view word) {
  if (word.size() != 10 || word[4] != '-' || word[7] != '-') return std::nullopt;
  const std::string_view y = word.substr(0, 4), m = word.substr(5, 2), d = word.substr(8, 2);
  if (!digits(y) || !digits(m) || !digits(d)) return std::nullopt;
  const pc::DosDate out{static_cast<int>(*whole_number(y)), static_cast<int>(*whole_number(m)),
                        static_cast<int>(*whole_number(d))};
  const std::chrono::year_month_day day{std::chrono::year{out.year},
                                        std::chrono::month{static_cast<unsigned>(out.month)},
                                        std::chrono::day{static_cast<unsigned>(out.day)}};
  if (!day.ok() || out.year < kFirstYear || out.year > kLastYear) return std::nullopt;
  return out;
}

std::optional<std::uint32_t> time_of_day(std::string_view word) {
  const std::size_t first = word.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = word.find(':', first + 1);
  auto h = clock_field(word.substr(0, first));
  auto m = clock_field(word.substr(first + 1, second - first - 1));
  auto s = second == std::string_view::npos ? std::optional<int>(0) : clock_field(word.substr(second + 1));
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  return static_cast<std::uint32_t>(*h * 3600 + *m * 60 + *s);
}

std::optional<double> speed(std::string_view word) {
  auto v = decimal(word);
  if (!v || !(*v >= kSlowest && *v <= kFastest)) return std::nullopt;
  return v;
}

std::optional<int> com_port(std::string_view word) {
  auto n = whole_number(word);
  if (!n || *n < 1 || *n > 4) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<double> loop_km(std::string_view word) {
  auto km = signed_decimal(word);
  if (!km || !(*km >= 0 && *km <= phone::SubscriberLoop::kLongestKm)) return std::nullopt;
  return km;
}

std::optional<phone::AdapterKind> adapter(std::string_view word) {
  return phone::adapter_named(lower(word));
}

std::string adapter_choices() {
  std::string out;
  const std::size_t n = std::size(phone::kAdapterNames);
  for (std::size_t i = 0; i < n; ++i)
    out += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(phone::kAdapterNames[i].name);
  return out;
}

std::string adapter_help() {
  std::string out = "how the line adapter makes CTS one bit (default " +
                    std::string(phone::adapter_name(phone::kDefaultAdapter).name) + "):";
  for (const phone::AdapterName& a : phone::kAdapterNames) {
    std::string name(a.name);
    name.resize(7, ' ');
    out += "\n  " + name + std::string(a.what);
  }
  return out;
}

std::optional<Phosphor> phosphor(std::string_view word) {
  return phosphor_named(lower(word));
}

std::string option_help(std::string_view name, std::string_view value, std::string_view help) {
  constexpr std::size_t kHelpColumn = 19;
  std::string line = "  " + std::string(name);
  if (!value.empty()) line += " " + std::string(value);
  line.resize(std::max(kHelpColumn, line.size() + 2), ' ');
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(help.find('\n', at), help.size());
    out += line + std::string(help.substr(at, end - at)) + "\n";
    if (end == help.size()) return out;
    line.assign(kHelpColumn, ' ');
    at = end + 1;
  }
}

}  // namespace zib::app::values
