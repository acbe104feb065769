#include "zib/program/installer.h"

#include <array>
#include <span>
#include <string_view>

#include "zib/core/code_time.h"
#include "zib/core/command_line.h"
#include "zib/core/default_book.h"
#include "zib/core/platform.h"
#include "zib/core/program_paths.h"
#include "zib/core/resident_image.h"
#include "zib/line/adapter.h"
#include "zib/line/line_event.h"
#include "zib/line/tone_sampler.h"
#include "zib/program/dispatch.h"
#include "zib/records/config_file.h"
#include "zib/records/dos.h"
#include "zib/setup/colour_setup.h"
#include "zib/window/activation.h"

namespace zib::program {

namespace {

// --- The installer's texts. Lines printed through DOS end with LF CR, the whole text with "$".
constexpr std::string_view kUsage =
    "Run color setup: ZIB S\n\r"
    "Set port number: ZIB <n>\n\r"
    " n = 1,2,3,4 (COM1,COM2,COM3,COM4)\n\r$";

constexpr std::string_view kNoDirectory =
    "Program directory not found\n\r"
    "ZIB not installed\n\r$";
constexpr std::string_view kDirectoryTooLong =
    "Program directory too long (max. 19 characters)\n\r"
    "ZIB not installed\n\r$";

constexpr std::size_t kBoxWidth = 25;
constexpr std::array<std::string_view, 5> kBannerLines{"  Control MEQ System   ", "       Ver.0.04        ",
                                                       "       18.08.94        ", "  Press <Ctrl+Alt+K>   ",
                                                       "  for MEQ activation   "};

constexpr auto kBanner = [] {
  std::array<char, 2 + 7 * (kBoxWidth + 2) + 1> b{};
  std::size_t at = 0;
  auto newline = [&] {
    b[at++] = '\n';
    b[at++] = '\r';
  };
  auto rule = [&](char left, char right) {
    b[at++] = left;
    for (std::size_t i = 0; i < kBoxWidth - 2; ++i) b[at++] = '\xCD';
    b[at++] = right;
    newline();
  };
  newline();
  rule('\xC9', '\xBB');
  for (auto line : kBannerLines) {
    b[at++] = '\xBA';
    for (char c : line) b[at++] = c;
    b[at++] = '\xBA';
    newline();
  }
  rule('\xC8', '\xBC');
  b[at++] = '$';
  return b;
}();
static_assert([] {
  for (auto line : kBannerLines)
    if (line.size() != kBoxWidth - 2) return false;
  return kBanner.back() == '$';
}());

namespace dos = records::dos;

class Installer {
 public:
  Installer(pc::Cpu& cpu, std::uint16_t psp)
      : cpu_(cpu), mem_(cpu.memory()), psp_(psp), state_(load_image()) {}

  void run();

 private:
  core::ResidentState& load_image();
  // The installer's own scratch memory, after the resident image: texts and the default book are
  // put there for the DOS calls that take them, and given back to DOS at the end.
  pc::FarPtr scratch(std::span<const std::uint8_t> bytes);
  pc::FarPtr scratch_start() const { return {core::resident_segment(psp_), core::image::kResidentEnd}; }
  pc::FarPtr scratch(std::string_view text) {
    return scratch(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  void print(std::string_view text);
  void terminate(std::uint8_t code) { dos::terminate(cpu_, code); }

  void hook(std::uint8_t vector, core::Entry entry, pc::FarPtr& previous);
  std::uint8_t probe_timer_output();
  void ensure_phone_book();

  pc::Cpu& cpu_;
  pc::Memory& mem_;
  std::uint16_t psp_;
  core::ResidentState& state_;
};

core::ResidentState& Installer::load_image() {
  auto& state = core::load_resident_state(mem_, psp_);
  state.dos_buffer = {core::resident_segment(psp_), core::image::kDosBuffer};
  auto& cpu = cpu_;
  cpu.define_code(core::entry_address(psp_, core::Entry::timer_hook),
                  [&cpu, &state](pc::Registers& r) { timer_hook(cpu, state, r); });
  cpu.define_code(core::entry_address(psp_, core::Entry::keyboard_hook),
                  [&cpu, &state](pc::Registers& r) { window::keyboard_hook(cpu, state, r); });
  cpu.define_code(core::entry_address(psp_, core::Entry::idle_hook),
                  [&cpu, &state](pc::Registers& r) { idle_hook(cpu, state, r); });
  cpu.define_code(core::entry_address(psp_, core::Entry::multiplex_hook),
                  [&cpu, &state](pc::Registers& r) { multiplex_hook(cpu, state, r); });
  cpu.define_code(core::entry_address(psp_, core::Entry::line_event),
                  [&cpu, &state](pc::Registers& r) { line::line_event_handler(cpu, state, r); });
  return state;
}

static_assert(kBanner.size() <= core::image::kScratchSize && kUsage.size() <= core::image::kScratchSize &&
              kDirectoryTooLong.size() <= core::image::kScratchSize);

pc::FarPtr Installer::scratch(std::span<const std::uint8_t> bytes) {
  pc::FarPtr at = scratch_start();
  mem_.write_block(at.segment, at.offset, bytes);
  return at;
}

void Installer::print(std::string_view text) {
  dos::print(cpu_, scratch(text));
}

void Installer::hook(std::uint8_t vector, core::Entry entry, pc::FarPtr& previous) {
  previous = dos::get_vector(cpu_, vector);
  dos::set_vector(cpu_, vector, core::entry_address(psp_, entry));
}

// Which port shows PIT channel 2's output in bit 5. On an AT, bit 4 of port 61h is the refresh
// toggle and flips many times within a tick: seeing it go 0 and then 1 means 61h. On an XT port 61h
// reads back its latch, bit 4 stands still, and the next tick ends the wait: the 8255's port 62h.
std::uint8_t Installer::probe_timer_output() {
  std::uint8_t noted = state_.ring_gap_ticks;
  while (state_.ring_gap_ticks == noted) cpu_.execute(core::code_time::kPollLoop);  // to a tick boundary
  noted = state_.ring_gap_ticks;
  for (;;) {
    auto v = cpu_.in(core::port::kSystemB);
    if (state_.ring_gap_ticks != noted) return core::port::kSystemC;
    if (!(v & core::system_bit::kRefresh)) break;
  }
  for (;;) {
    auto v = cpu_.in(core::port::kSystemB);
    if (state_.ring_gap_ticks != noted) return core::port::kSystemC;
    if (v & core::system_bit::kRefresh) return core::port::kSystemB;
  }
}

// An existing book is left as it is; only a missing one is created, with the default image in one
// write from the installer's scratch memory (the image is larger than the transfer area).
void Installer::ensure_phone_book() {
  const pc::FarPtr path{psp_, core::kNotebookPath};
  std::uint16_t error = 0;
  if (auto opened = dos::open(cpu_, path, core::dos_open::kRead, &error)) return dos::close(cpu_, *opened);
  if (error != core::dos_error::kFileNotFound) return;
  auto handle = dos::create(cpu_, path);
  if (!handle) return;
  dos::write_from(cpu_, *handle, scratch(core::kDefaultBook),
                  static_cast<std::uint16_t>(core::kDefaultBook.size()));
  dos::close(cpu_, *handle);
}

void Installer::run() {
  if ((mem_.read16(core::bios_data::kSegment, core::bios_data::kEquipment) &
       core::bios_data::kEquipmentVideoMask) == core::bios_data::kEquipmentMono80)
    state_.video_segment = core::video::kMonoSegment;

  auto choice = core::search_command_tail(mem_, psp_);
  if (choice.command == core::Command::setup) {
    setup::colour_setup(cpu_, state_, scratch_start());
    return terminate(kExitSetup);
  }
  if (choice.command == core::Command::usage) {
    print(kUsage);
    return terminate(kExitUsage);
  }
  const auto& port = core::kSerialPorts[static_cast<std::size_t>(choice.port - 1)];
  state_.mcr_port = port.mcr_port;
  state_.msr_port = core::msr_port_of(port.mcr_port);
  state_.psp_segment = psp_;

  // The paths go where the command tail was, so the tail must be read before this; a directory
  // that would not fit the slots stops the installation before anything is changed.
  auto dir = core::find_program_directory(mem_, mem_.read16(psp_, core::psp::kEnvironment));
  if (dir.result != core::DirectoryResult::found) {
    print(dir.result == core::DirectoryResult::too_long ? kDirectoryTooLong : kNoDirectory);
    return terminate(kExitNoDirectory);
  }
  core::write_paths(mem_, psp_, dir);

  state_.indos_ptr = dos::indos_address(cpu_);

  // From the timer hook on, every tick runs through ZIB; the probe below counts on it.
  hook(core::vector::kTimer, core::Entry::timer_hook, state_.prev_timer);
  hook(core::vector::kKeyboard, core::Entry::keyboard_hook, state_.prev_keyboard);
  hook(core::vector::kDosIdle, core::Entry::idle_hook, state_.prev_idle);
  hook(core::vector::kMultiplex, core::Entry::multiplex_hook, state_.prev_multiplex);
  hook(port.vector, core::Entry::line_event, state_.prev_serial);

  cpu_.out(core::port::kPicMask, core::pic::kAllIrqsEnabled);

  // Reading the modem status clears a change left pending; OUT2 lets the UART's interrupt reach the
  // PIC while DTR and RTS stay off, so the line is not held.
  cpu_.in(state_.msr_port);
  cpu_.out(state_.mcr_port, line::mcr_value::kIdle);
  cpu_.out(core::ier_port_of(state_.mcr_port), core::uart::kIerModemStatus);

  line::start_channel2(cpu_, line::divisor::kSampling);
  state_.timer_out_port = probe_timer_output();

  records::config::load_at_install(cpu_, state_);
  ensure_phone_book();
  print({kBanner.data(), kBanner.size()});

  dos::stay_resident(cpu_, kExitResident, core::image::kResidentParagraphs);
}

}  // namespace

void zib_program(pc::Cpu& cpu, std::uint16_t psp_segment) {
  Installer(cpu, psp_segment).run();
}

}  // namespace zib::program
