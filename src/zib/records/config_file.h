// config.zib, the settings file: the 8 bytes of core::Settings in their order, and nothing else.
// Everything that reads or writes it is here, through the DOS door (dos.h); its three users each
// keep their own rule:
//   - the installer loads bytes 0 to 5 of the program directory's file; the redial and ring counts
//     keep their built-in values until the window reads the whole file (load_at_install);
//   - the window loads all 8 bytes as it opens and stores them as it closes, over the old ones in
//     place, the file made only when there is none and a longer one cut behind the 8 bytes (load,
//     store);
//   - the colour setup works on the file of the current directory, by its bare name: it opens the
//     file or makes it, reads it (only a failed read ends the setup), and writes the 8 bytes at
//     offset 0 without cutting what follows (open_here, read, write_over).
// A short file replaces only the bytes it holds; a missing one leaves the settings as they are.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/cpu.h"
#include "zib/core/resident_state.h"

namespace zib::records::config {

// The installer's load, from the path in the PSP at psp_segment.
void load_at_install(pc::Cpu& cpu, core::ResidentState& state);

// The window's load and store, at the path in the PSP. Cutting the file to nothing before a store
// would lose every stored setting to a write that then fails, so the old bytes are written over.
void load(pc::Cpu& cpu, core::ResidentState& state);
void store(pc::Cpu& cpu, const core::ResidentState& state);

// The setup's file: the bare name is put into `work`, memory of the program's own that DOS reads
// it from, and the file opened for reading and writing, or made. Nothing when neither worked.
std::optional<std::uint16_t> open_here(pc::Cpu& cpu, pc::FarPtr work);
// Reads the settings from the file's current position; false when the read failed (an empty file
// is no failure).
bool read(pc::Cpu& cpu, core::ResidentState& state, std::uint16_t handle);
// Writes the 8 bytes at offset 0; what the file holds behind them stays.
void write_over(pc::Cpu& cpu, const core::ResidentState& state, std::uint16_t handle);

}  // namespace zib::records::config
