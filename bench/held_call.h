// The held call the benchmarks share: ZIB installed on a fresh AT or XT with its settings file, a
// call from 2334567 rung in, seized by Autolift 0.46 s later (the 23rd status change of the first
// ring), received, logged, and held to its 1200-tick time-out some 66 s after that.
//
// Its three points are found once, on a run with the CPU's port tap, from ZIB's MCR writes: the
// seizure is the 03h that Autolift writes, the end of the reception the 00h with which the serial
// handler re-arms the port after the receiver has returned, and the release the 08h that follows.
// The same inputs give the same run, so a run without the tap passes the same points at the same
// virtual times; a benchmark times its phases between them and checks there that it did.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/pc_setup.h"
#include "support/calls.h"
#include "support/mcr_values.h"
#include "zib/core/resident_image.h"
#include "zib/core/resident_state.h"
#include "zib/records/formats.h"

namespace zib::bench {

inline constexpr std::uint16_t kCom1Mcr = pc::Uart::kCom1 + pc::uart_reg::kMcr;
inline constexpr std::uint8_t kComIrqVector = 0x0C;      // IRQ 4
inline constexpr pc::Ticks kInstalled = pc::seconds(2);  // AUTOEXEC has run ZIB 1 by then
// From the first ring to well past the release (about 67 s after the ring).
inline constexpr pc::Ticks kCallLimit = pc::seconds(80);
inline constexpr std::string_view kCaller = "2334567";

// ZIB's default settings (Show Wind. on), and the same with the window kept shut.
inline constexpr std::uint8_t kDefaultOptions = core::Settings{}.option_flags;
inline constexpr std::uint8_t kNoWindow = kDefaultOptions & ~core::option::kShowWindow;

// ZIB installed at the prompt with these options in its settings file, the machine at kInstalled.
inline std::unique_ptr<app::Pc> installed_pc(pc::MachineClass mc, std::uint8_t option_flags) {
  app::PcOptions options;
  options.machine.machine_class = mc;
  options.autoexec = {"ZIB 1"};
  auto pc = std::make_unique<app::Pc>(options);
  core::Settings settings;
  settings.option_flags = option_flags;
  std::filesystem::create_directories(pc->drive_path() / "zib");
  std::ofstream(pc->drive_path() / "zib" / "config.zib", std::ios::binary)
      .write(reinterpret_cast<const char*>(&settings), core::Settings::kSize);
  pc->machine().run_until(kInstalled);
  return pc;
}

// ZIB's state block, found as a debugger finds it: behind the serial vector ZIB hooked.
inline core::ResidentState& zib_state(app::Pc& pc) {
  pc::Machine& m = pc.machine();
  const pc::FarPtr hook = m.cpu.vector(kComIrqVector);
  const auto psp = static_cast<std::uint16_t>(hook.segment - core::kPspParagraphs);
  if (hook.offset != core::entry_address(psp, core::Entry::line_event).offset)
    throw std::runtime_error("ZIB is not installed");
  return core::resident_state_at(m.memory, psp);
}

// The number of the first entry in ZIB's log, "" when there is none.
inline std::string logged_number(app::Pc& pc) {
  std::ifstream f(pc.drive_path() / "zib" / "zib.log", std::ios::binary);
  std::string entry(records::log_file::kEntrySize, '\0');
  if (!f.read(entry.data(), static_cast<std::streamsize>(entry.size()))) return "";
  return entry.substr(records::log_file::kNumberOffset, kCaller.size());
}

struct PortUse {
  std::uint16_t port;
  bool write;
  auto operator<=>(const PortUse&) const = default;
};

struct TappedCall {
  pc::Ticks seized = 0, received = 0, released = 0;  // when ZIB's MCR write completed
  std::map<PortUse, std::uint64_t> accesses;         // every access from the first ring to the release
};

// The held call run once with the port tap; throws when a point never comes.
inline TappedCall tap_held_call(pc::MachineClass mc, std::uint8_t option_flags) {
  namespace mcr = test_support::mcr_value;
  auto pc = installed_pc(mc, option_flags);
  pc::Machine& m = pc->machine();
  TappedCall c;
  enum class Phase { ringing, receiving, held, released } phase = Phase::ringing;
  m.cpu.on_port_access([&](const pc::Cpu::PortAccess& a) {
    if (phase == Phase::released) return;
    ++c.accesses[{a.port, a.write}];
    if (!a.write || a.port != kCom1Mcr) return;
    if (phase == Phase::ringing && a.value == mcr::kSeize) {
      c.seized = a.at;
      phase = Phase::receiving;
    } else if (phase == Phase::receiving && a.value == mcr::kAllOff) {
      c.received = a.at;
      phase = Phase::held;
    } else if (phase == Phase::held && a.value == mcr::kIdle) {
      c.released = a.at;
      phase = Phase::released;
    }
  });
  pc->line().place_call(test_support::call_from_2334567());
  m.run_until(kInstalled + kCallLimit);
  m.cpu.on_port_access({});
  if (phase != Phase::released) throw std::runtime_error("the call was not seized, received and released");
  if (logged_number(*pc) != kCaller) throw std::runtime_error("the caller's number was not logged");
  return c;
}

}  // namespace zib::bench
