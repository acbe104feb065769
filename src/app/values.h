// The values the front ends take from a person or a script, one parser each, so that `zib --time`,
// a script's `time` and `zib decode --machine` take the same words. A parser gives nothing for a
// word it does not take; each front end says so in its own words (a script's message names its
// line, zib's the option), naming the forms and choices kept here.
//
// Words that name a choice (AT, rs232, green) are taken in any case. Numbers are written as
// std::from_chars reads them, the whole word and nothing else: no leading space, no + (except
// where a value may be signed), no hex fractions, no inf or nan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/outputs/screen_picture.h"
#include "pc/clock.h"
#include "pc/dos/dos.h"
#include "phone/line_adapter.h"

namespace zib::app::values {

std::string lower(std::string_view word);

// A number that is not negative: decimal digits, or hex with base 16 (where 0x before or h after
// may mark it).
std::optional<long> whole_number(std::string_view word, int base = 10);
// A finite decimal, digits with a point and an exponent if need be; - for a negative one.
std::optional<double> decimal(std::string_view word);
// A decimal that may start with + as well: a level in dBm0, a twist in dB.
std::optional<double> signed_decimal(std::string_view word);

// A span of time in seconds: a decimal, not negative.
std::optional<double> seconds(std::string_view word);

// AT or XT.
inline constexpr std::string_view kMachineClasses = "AT or XT";
std::optional<pc::MachineClass> machine_class(std::string_view word);

// YYYY-MM-DD, a day of DOS's calendar.
inline constexpr int kFirstYear = 1980, kLastYear = 2099;
std::optional<pc::DosDate> date(std::string_view word);

// H:M[:S], hours, minutes and seconds of one or two digits each: seconds after midnight.
inline constexpr std::string_view kTimeForm = "H:M[:S]";
std::optional<std::uint32_t> time_of_day(std::string_view word);

// Virtual seconds per real second.
inline constexpr double kSlowest = 0.1, kFastest = 100;
std::optional<double> speed(std::string_view word);

// The serial port the line adapter is plugged into, COM1 to COM4.
std::optional<int> com_port(std::string_view word);

// The subscriber's loop in km, 0 to its longest.
std::optional<double> loop_km(std::string_view word);

// The line adapter by name (phone::kAdapterNames); its names for a message, "rs232 or ideal"; and
// what --help says of the choice, its first line and then a line for each.
std::optional<phone::AdapterKind> adapter(std::string_view word);
std::string adapter_choices();
std::string adapter_help();

// The monochrome monitor's colour in pictures.
inline constexpr std::string_view kPhosphors = "grey, green or amber";
std::optional<Phosphor> phosphor(std::string_view word);

// An option's lines in --help, the same in zib and zib decode: "  --name VALUE", its help from the
// 20th column (or two spaces after a longer name), each further line of the help indented to it.
std::string option_help(std::string_view name, std::string_view value, std::string_view help);

}  // namespace zib::app::values
