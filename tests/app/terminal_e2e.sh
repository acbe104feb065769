#!/usr/bin/env bash
# The real zib in a tmux pane, as a person runs it: it boots to ZIB's banner from the AUTOEXEC of a
# fresh drive, takes a command typed at the prompt, takes a call placed from the telephone panel and
# answered by lifting the handset, and ZIB logs the caller's number in zib.log; it dials through a
# branch exchange and stores characters outside ASCII in the phone book. It must take over the
# terminal (alternate screen, raw mode) and give it back exactly as it was, whether it is quit from
# the panel, killed with SIGTERM or SIGHUP, or crashes.
#
# Usage: terminal_e2e.sh PATH_TO_ZIB
# The program is paced to the wall clock, so this test polls the pane until what it waits for
# shows, with a deadline; it never waits a fixed time for something to happen.
set -euo pipefail

zib=$(realpath "$1")
work=$(mktemp -d)
sock="zib-e2e-$$"
tm() { tmux -L "$sock" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  # The pane's shell may still be finishing a write into the directory as the server goes.
  for _ in 1 2 3 4 5 6 7 8 9 10; do rm -rf "$work" 2>/dev/null && break; sleep 0.1; done
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- pane:"
  tm capture-pane -p || true
  exit 1
}

# Polls the pane for a fixed string, for up to $2 seconds (10 by default).
wait_for() {
  local deadline=$((SECONDS + ${2:-10}))
  while ((SECONDS < deadline)); do
    tm capture-pane -p | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "timed out waiting for '$1'"
}

pane_flag() { tm display-message -p "#{$1}"; }

# A plain shell in an 80x30 pane; the terminal settings it has before zib starts.
tm new-session -d -x 80 -y 30 "env -i PATH=$PATH HOME=$work TERM=xterm-256color bash --norc --noprofile"
tm send-keys "PS1='$ '; cd $work; stty -g > before" Enter
wait_for '$ '

run_zib() {  # starts zib; when it ends, the shell records its status and the settings it left
  tm send-keys "clear; '$zib' --drive '$work/c' --speed ${1:-1}; echo \"exit=\$?\"; stty -g > after" Enter
  wait_for "Line: idle"
  wait_for "Press <Ctrl+Alt+K>" 20  # ZIB's banner: AUTOEXEC ran ZIB 1 and it is resident
  [ "$(pane_flag alternate_on)" = 1 ] || fail "zib did not switch to the alternate screen"
}

expect_restored() {  # $1: the exit status the shell must report
  wait_for "exit=$1"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "still on the alternate screen after exit=$1"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "cursor left hidden after exit=$1"
  cmp -s "$work/before" "$work/after" || fail "terminal settings not restored after exit=$1"
  rm -f "$work/after"
  tm send-keys "clear" Enter
}

zib_pid() { pgrep -P "$(pane_flag pane_pid)" -x zib; }

mkdir -p "$work/c"  # empty: zib sets it up as on a first start

# A session: a command at the prompt, a call from the panel answered at the handset, the log.
run_zib 2
# A command longer than the BIOS's 15-key buffer, typed in one go, must arrive whole.
printf 'hello from the host\r\n' > "$work/c/hello.txt"
tm send-keys "type c:\\hello.txt" Enter
wait_for "hello from the host"
tm send-keys C-] c 2334567 Enter 1 Enter
# ZIB's Autolift seizes the line after the ring count, takes the number and holds the line until
# the call is answered at the set, which lets it go and has the number logged.
wait_for "Line: ringing"
wait_for "Line: ZIB holds the line, caller 2334567" 30
wait_for "ZIB logged 2334567" 10  # the panel tells what ZIB logged for the call
tm send-keys C-] l
wait_for "Handset: off hook"
deadline=$((SECONDS + 30))
until grep -aq " 2334567 " "$work/c/zib/zib.log" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "the call never reached zib.log"
  sleep 0.1
done
[ "$(stat -c %s "$work/c/zib/zib.log")" = 68 ] || fail "zib.log should hold exactly one 68-byte entry"
# Two screen pictures: the second gets a file of its own, and the panel names each in full.
tm send-keys C-] p
wait_for "Screen saved to $work/zib-screen.png."
tm send-keys C-] p
wait_for "Screen saved to $work/zib-screen-2.png."
[ -s "$work/zib-screen.png" ] && [ -s "$work/zib-screen-2.png" ] || fail "two pictures should be two files"
# Quit from the panel: Ctrl+] then Q.
tm send-keys C-] q
expect_restored 0

# Live sound, through a file-backed sound device (ALSA's file plugin in the home directory's
# .asoundrc): what zib plays is the speaker's sound, sample for sample the WAV written for the same
# run, with silence wherever the device ran ahead of the machine.
cat > "$work/.asoundrc" <<EOF
pcm.!default { type file; slave.pcm "null"; file "$work/played.raw"; format "raw" }
EOF
printf 'ring\a\r\n' > "$work/c/bell.txt"
tm send-keys "clear; '$zib' --drive '$work/c' --sound '$work/speaker.wav'; echo \"exit=\$?\"; stty -g > after" Enter
wait_for "Press <Ctrl+Alt+K>" 20
tm send-keys "type c:\\bell.txt" Enter
wait_for "ring"
sleep 1  # the beep lasts 31/64 s of virtual time, paced to the wall clock
tm send-keys C-] q
wait_for "wrote $work/speaker.wav"  # on quitting, zib names the files it wrote
expect_restored 0
/usr/bin/python3 - "$work/played.raw" "$work/speaker.wav" <<'EOF' || fail "the sound played is not the speaker's"
import array, sys, wave
played = array.array("h", open(sys.argv[1], "rb").read())
with wave.open(sys.argv[2]) as w:
    written = array.array("h", w.readframes(w.getnframes()))
p = [v for v in played if v]
s = [v for v in written if v]
assert len(p) > 10000, f"only {len(p)} sounding samples played"
assert p == s[: len(p)], "played samples differ from the WAV's"
EOF
rm -f "$work/.asoundrc"

# A folder of other things is no drive: refused, naming what --drive takes, and nothing written.
mkdir -p "$work/notes" && echo x > "$work/notes/notes.txt"
tm send-keys "clear; '$zib' --drive '$work/notes'; echo \"notadrive=\$?\"" Enter
wait_for "notadrive=2"
grep -q "empty folder" <(tm capture-pane -p) || fail "no message saying what --drive takes"
[ "$(ls -A "$work/notes")" = notes.txt ] || fail "something was written into a folder that is no drive"

# A drive of the user's own with a ZIB folder but no AUTOEXEC.BAT: the PC runs without ZIB, and the
# panel says how to install it.
mkdir -p "$work/bare/zib" && echo x > "$work/bare/notes.txt"
tm send-keys "clear; '$zib' --drive '$work/bare' --quiet; echo \"exit=\$?\"; stty -g > after" Enter
wait_for "type ZIB 1 at the DOS prompt" 20
tm send-keys "ZIB 1" Enter
wait_for "COM1: ZIB installed" 20
tm send-keys C-] q
expect_restored 0

# Dialling from the window behind a branch exchange: Ctrl+] D goes round its choices to the fourth,
# which asks for the prefix that gives a second dial tone; ZIB dials 9, waits for that tone (W) and
# dials on, and the number after the prefix is answered. The panel shows the digits as the exchange
# counts them and the answer, and F10 hangs up. The log of the first session makes the log pane
# the first after the options, so TAB twice reaches the dial pane.
run_zib 4
tm send-keys C-] d C-] d C-] d
wait_for "A second dial tone after the prefix:"
tm send-keys 9 Enter
wait_for "Dial result: 2nd dial tone after 9"
tm send-keys C-] k
wait_for "F10-Reset TAB-Select"
tm send-keys Tab Tab
wait_for "F4-Edit & Dial"
tm send-keys C-] 4 9W21 Enter
wait_for "dialling ... (0 digits counted), dial tone" 20
wait_for "dialling 9... (1 digit counted), dial tone" 20
wait_for "dialling 921... (3 digits counted)" 20
wait_for "number 921 answered" 20
tm send-keys C-] 0
tm send-keys C-] m
wait_for "MCR 08 OUT2" 5
tm send-keys C-] m
wait_for "Line: idle" 5
# A key after Ctrl+] that is no panel key goes nowhere, and the panel says so.
tm send-keys C-] e
wait_for "\"e\" is not a panel key, nothing was sent; Ctrl+] shows the panel's keys" 5
# Characters outside ASCII typed into the phone book (TAB from the dial pane, on the Name row): the
# PC gets them through Alt and the keypad, and the book holds them in code page 437, 81h for "ü". A
# character the code page lacks is not typed, and the panel says so.
tm send-keys Tab
wait_for "<INS>-Add PgUp/Dn-Next"
tm send-keys C-] 4
tm send-keys -l "Zürich €"
wait_for "\"€\" is not in code page 437, the PC's characters: nothing typed" 5
tm send-keys Enter
wait_for "Name  :Zürich" 10
LC_ALL=C grep -qa $'Z\x81rich' "$work/c/zib/notebook.dbf" || fail "the book does not hold Z 81h rich"
tm send-keys Escape
wait_for "C:\\ZIB>" 5
tm send-keys C-] q
expect_restored 0

# SIGTERM and SIGHUP: the terminal is restored and the process dies of the signal.
for sig in TERM HUP; do
  run_zib
  kill -"$sig" "$(zib_pid)"
  expect_restored $((128 + $(kill -l "$sig")))
done

# A crash: restored, and the crash still reported as such.
run_zib
kill -SEGV "$(zib_pid)"
expect_restored 139

# A terminal too small for the screen and the panel, and no terminal at all: a message, status 2,
# and the terminal as it was.
tm send-keys "stty rows 20 cols 60; '$zib' --drive '$work/c'; echo \"small=\$?\"; stty rows 30 cols 80" Enter
wait_for "small=2"
grep -q "needs at least 80x28" <(tm capture-pane -p) || fail "no message for a small terminal"
[ "$(pane_flag alternate_on)" = 0 ] || fail "left on the alternate screen by the size check"
tm send-keys "clear; '$zib' --drive '$work/c' </dev/null; echo \"notty=\$?\"" Enter
wait_for "notty=2"
grep -q "must be a terminal" <(tm capture-pane -p) || fail "no message without a terminal"

# An output that cannot be written is refused at the start, naming it, before the run is lost.
tm send-keys "clear; '$zib' --drive '$work/c' --trace '$work/no/such/run.vcd'; echo \"badtrace=\$?\"" Enter
wait_for "badtrace=2"
grep -q "no/such/run.vcd" <(tm capture-pane -p) || fail "no message naming the unwritable trace"
[ "$(pane_flag alternate_on)" = 0 ] || fail "left on the alternate screen by the output check"

echo "PASS"
