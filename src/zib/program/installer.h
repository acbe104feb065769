// ZIB as a DOS program: the installer that makes the resident part resident.
//
// It runs once, as the program started from the command line, with interrupts enabled, and talks
// to DOS only through the DOS door (records/dos.h), to the chips through ports and to its PSP and
// the BIOS data area through memory. It ends with INT 21h 31h (resident, return code 3) or 4Ch:
//   return code 0  `ZIB S`: after the colour setup (nothing is made resident)
//   return code 1  no usable port in the command tail: the usage text
//   return code 2  no program directory for the file paths, or one too long for them: a message,
//                  and nothing hooked
#pragma once

#include <cstdint>

#include "pc/cpu.h"

namespace zib::program {

inline constexpr std::uint8_t kExitResident = 3;
inline constexpr std::uint8_t kExitSetup = 0;
inline constexpr std::uint8_t kExitUsage = 1;
inline constexpr std::uint8_t kExitNoDirectory = 2;

// The program: loads the resident image into the paragraphs after the PSP at psp_segment and runs
// the installer. Returns only if DOS returns from its terminate call.
void zib_program(pc::Cpu& cpu, std::uint16_t psp_segment);

}  // namespace zib::program
