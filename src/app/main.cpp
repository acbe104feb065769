#include "app/main.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "app/drive.h"
#include "app/outputs/run_outputs.h"
#include "app/runner/runner.h"
#include "app/terminal/options.h"
#include "app/terminal/session.h"
#include "app/terminal/tty.h"
#include "app/tools/book.h"
#include "app/tools/decode.h"
#include "app/tools/log.h"
#include "app/values.h"

namespace zib::app {

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "zib: %s\n", message.c_str());
  return 2;
}

// The host's local date and time for a boot that was given neither.
void fill_host_clock(Options& o) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  if (!o.date) {
    // DOS's calendar ends in 2099; a host beyond it boots on the last day DOS knows.
    BootDate d{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    if (d.year > values::kLastYear) d = {values::kLastYear, 12, 31};
    if (d.year < values::kFirstYear) d = {values::kFirstYear, 1, 1};
    o.date = d;
  }
  if (!o.time_seconds)
    o.time_seconds = static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "run") {
    if (args.size() != 2) return fail("usage: zib run SCRIPT");
    return run_script_file(argv[2], std::cout);
  }
  // The host tools: each takes the rest of the command line.
  using Tool = int (*)(std::span<const std::string_view>, std::ostream&, std::ostream&);
  constexpr std::pair<std::string_view, Tool> kTools[] = {
      {"decode", tools::decode_main},
      {"log", tools::log_main},
      {"book", tools::book_main},
  };
  for (const auto& [name, tool] : kTools)
    if (!args.empty() && args[0] == name) return tool(std::span(args).subspan(1), std::cout, std::cerr);
  ParsedOptions parsed = parse_options(args);
  if (!parsed.error.empty()) return fail(parsed.error + " (zib --help lists the options)");
  Options options = parsed.options;
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }

  // A recording that cannot be written would be lost only on quitting: refuse to start instead.
  for (const auto& path : {options.trace, options.sound, options.line_sound})
    if (!path.empty())
      if (std::string e = unwritable_reason(path); !e.empty()) return fail(e);
  if (std::string e = unwritable_reason(unused_path(options.picture)); !e.empty()) return fail(e);
  if (!is_terminal(STDIN_FILENO) || !is_terminal(STDOUT_FILENO))
    return fail("standard input and output must be a terminal");
  const bool given = !options.drive.empty();
  if (!given) {
    options.drive = default_drive(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (options.drive.empty())
      return fail("neither XDG_DATA_HOME nor HOME is set: give the drive with --drive DIR");
  }
  if (std::string e = prepare_drive(options.drive, !given, options.port); !e.empty()) return fail(e);
  fill_host_clock(options);

  try {
    int status = 0;
    std::vector<std::filesystem::path> written;
    std::vector<std::string> errors;
    {
      Tty tty(STDIN_FILENO, STDOUT_FILENO);
      TerminalSize size = tty.size();
      if (size.rows < kMinRows || size.columns < kMinColumns) {
        throw std::runtime_error("the terminal is " + std::to_string(size.columns) + "x" +
                                 std::to_string(size.rows) + "; zib needs at least " +
                                 std::to_string(kMinColumns) + "x" + std::to_string(kMinRows));
      }
      Session session(options, tty);
      status = session.run();
      written = session.written();
      errors = session.output_errors();
    }
    // The terminal is given back by now: this is on the ordinary screen, as zib run says it.
    for (const auto& path : written) std::printf("wrote %s\n", std::filesystem::absolute(path).c_str());
    for (const std::string& e : errors) fail(e);
    return status;
  } catch (const pc::UndefinedCode& crash) {
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%04X", crash.where.segment, crash.where.offset);
    return fail(std::string("the simulated PC crashed: control reached ") + where +
                ", where there is no code");
  } catch (const std::exception& e) {
    // The Tty is gone by now, and the terminal with it restored: the message shows on the
    // ordinary screen.
    return fail(e.what());
  }
}

}  // namespace zib::app
