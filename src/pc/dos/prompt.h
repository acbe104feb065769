// The command prompt, the machine's foreground program, and the small tools that tests run from it.
//
// The prompt shows "C:\ZIB>" (the current directory), reads a line with DOS's console input (so DOS
// idles in INT 28h while it waits, with InDOS set; F3 recalls the last line, Ctrl+C cancels it) and
// runs it. Built in: DIR [dir][pattern] (with * and ?), TYPE file, CD [dir], CLS, VER, DATE [date],
// TIME [time] (shown, and set as DOS 3.3 sets them), ECHO [ON|OFF|text] and EXIT, which the PC's
// primary shell ignores: the prompt never ends. Any other word is a program: its name ends at a
// blank, a Tab or a "/", its image is looked for as NAME.COM, then NAME.EXE, in the current
// directory and then in each directory of PATH, and the rest of the line, as typed, is its command
// tail. A program whose image is on the drive but whose code this machine does not have yet is
// reported as not installed yet. The lines given as AUTOEXEC run first, each echoed after the
// prompt as a batch file's lines are.
//
// The tools, on drive C: in \DOS:
//   BUSY [s]     keeps the CPU busy outside DOS (InDOS clear) for s seconds, or for ever
//   DOSWAIT s    sits inside one long DOS call for s seconds (InDOS set, no INT 28h): it prints
//                s x 100 characters to PRN, a 100-character-a-second printer
#pragma once

#include <string>
#include <vector>

#include "pc/dos/dos.h"

namespace zib::pc {

struct PromptOptions {
  std::vector<std::string> autoexec;
};

// The prompt as a program for Dos::run_shell().
Dos::Program command_prompt(PromptOptions options);

// Registers BUSY and DOSWAIT with DOS (their images are put on the drive by install_images()).
void register_tools(Dos& dos);

}  // namespace zib::pc
