// What ZIB's own instructions take where the line or a tick can see the time: each stretch between
// two timed port accesses (or a wait's round) in 8088 cycles, for the XT's 4.77 MHz CPU, and in
// 80286 cycles, for the AT's 8 MHz one. The CPU charges the figure for its own class
// (pc::Cpu::execute); ZIB states both and never asks which machine it is on. Port accesses are
// not in these figures: each is charged as it is made, the loop around it included.
//
// How they were reached: each stretch written out as the 1994 program's assembler would have it
// (byte accumulators and counters in the resident block, SI walking the tables, CX counting) and
// its instructions summed from the timing tables: for the 8088 those of Intel's 8086 family
// user's manual with the effective-address times it gives ([SI] 5, [SI+d] 9, direct 6) and four
// cycles more for every word that crosses the 8-bit bus; for the 80286 those of its programmer's
// reference, a jump taken counted 9 (7 + two bytes of the next instruction). The prefetch queue's
// stalls are not counted, so the 8088 figures are if anything low. A branch taken about half the
// time is counted at its mean.
#pragma once

#include "pc/cpu.h"

namespace zib::core::code_time {

// MF frame, after the MCR write and before channel 2 is started: the 12 accumulators cleared
// (mov di / xor ax / mov cx,6 / rep stosw: 4+3+4+93, 80286 2+2+2+22), the row pointer and the sample
// counter set (4+4, 2+2), the call to start_channel2 and its return (23+12, 9+13).
inline constexpr pc::Cycles kFrameSetup{147, 54};

// One MF sample, from its MSR read to the next edge wait's first poll: the CTS bit masked and
// returned (and al,10h / ret: 4+12, 3+13), the branch on it, then for a high sample the row added
// to the 12 accumulators (mov bx; 12 x lodsb / add [bx],al / inc bx: 4 + 12 x 35, 2 + 12 x 14)
// and a jump over the low path (15, 9), for a low one the row skipped (add si,12: 4, 3); the loop
// (17, 10), the call of the edge wait (23, 9), its port loaded (mov dl / xor dh: 17, 7) and its
// flag cleared (4, 2). A high sample takes 109 us on the XT, well inside the 250 us period.
inline constexpr pc::Cycles kMfSampleHigh{520, 226};
inline constexpr pc::Cycles kMfSampleLow{97, 56};

// MF frame, its closing steps after the 40th sample, before the receiver goes on:
//   magnitudes, 12 x (lodsb / or al,al / jns / neg al / mov [si-1],al / loop), negative half the
//     time: 8 + 12 x 52.5 = 638 (4 + 12 x 25.5 = 310);
//   the cosine bins added to the sine bins, 6 x (mov al,[si+6] / add [si],al / inc si / loop):
//     8 + 6 x 57 = 350 (4 + 6 x 24 = 148);
//   two picks, each 6 x (lodsb / cmp al,dl / jbe / mov dl,al / mov bx,si / loop), a new largest in
//     a third of the bins: 2 x (15 + 6 x 45.3) = 574 (2 x (8 + 6 x 25.3) = 320);
//   the first pick cleared (mov [bx-1],0: 19, 3);
//   the two bin numbers ordered, 5 x hi + lo (mov al,5 / mul bh / add al,bl: 81, 17), the map
//     read (mov bx / xlat: 15, 7) and the return: 8 + 17 + 81 + 15 + 12 = 133 (54).
// 359 us on the XT, 104 us on the AT.
inline constexpr pc::Cycles kFrameClose{1714, 835};

// The number receiver, per frame read at steps 5 to 8: the call of detect_symbol (23, 9),
// frame_count incremented (inc word: 29, 7), the budget spent and tested (dec byte / jnz: 21+16,
// 7+9), the symbol judged against "?" and the last symbol and stored as the last (cmp / je /
// cmp al,[mem] / mov [mem],al / jne: 4+4+15+15+16, 3+3+7+3+9), the unsure count spent (dec byte /
// jnz: 21+16, 7+9).
inline constexpr pc::Cycles kReceiverFrame{180, 73};
// Per frame inside a run (step 9): frame_count and stable_frames incremented (29+21, 7+7), the
// call (23, 9), the symbol compared with the last (cmp al,[mem] / je: 15+16, 7+9).
inline constexpr pc::Cycles kReceiverRunFrame{104, 39};
// A symbol stored (step 10): unsure_left reloaded (mov byte,imm: 16, 3), the symbol put at the
// stored count and the count raised (mov bl / xor bh / mov al / mov [bx+d],al / inc bl / mov:
// 14+3+14+18+3+15, 5+2+5+3+2+3), the fill and "C" tests (cmp / je / cmp / jne: 4+4+4+16, 3+3+3+9).
inline constexpr pc::Cycles kReceiverStore{111, 41};
// An attempt started (steps 2 to 4): four byte counters set (4 x 16, 4 x 3), frame_count tested
// against the limit and the request threshold (2 x cmp word,imm: 2 x 20, 2 x 6; jae / jb: 4+10,
// 3+6).
inline constexpr pc::Cycles kReceiverAttempt{118, 33};
// The number decoded at completion, before the receiver returns: the frame check's walk back to
// the earlier "C" over about ten symbols (10 x 60, 10 x 25), the 50 bytes of the number filled
// with spaces (mov cx,25 / mov ax,2020h / rep stosw: 4+4+359, 2+2+79) and the walk over the
// stored symbols writing the characters (11 x 70, 11 x 28).
inline constexpr pc::Cycles kReceiverDecode{1737, 641};

// One sample of the dialer's tone detector, from its MSR read to the next edge wait's first poll:
// as an MF sample, but a high sample adds its entry's two weights to the two sums (lodsw /
// add bl,al / add bh,ah / jmp: 16+3+3+15, 5+2+2+9) and a low one skips it (add si,2: 4, 3).
inline constexpr pc::Cycles kToneSampleHigh{118, 65};
inline constexpr pc::Cycles kToneSampleLow{97, 56};

// The installer's wait for a tick boundary, one round: the tick counter compared with the value
// noted (cmp al,[mem]: 15, 7) and the jump back (16, 9).
inline constexpr pc::Cycles kPollLoop{31, 16};

}  // namespace zib::core::code_time
