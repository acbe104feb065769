# Dialling from the window: Retr. Dial set to 3 in the options pane, TAB to the dial pane, F4 and
# a number typed; ZIB seizes, waits for dial tone, pulses the digits and hears the busy tone, and
# tries again until its three attempts are used up. Then 9W5 behind a branch exchange whose 9 gives
# a second dial tone.
number 0123456 busy
number 9 dialtone
at 1 type "ZIB 1"
key Enter
after 1 key Ctrl+Alt+K
# the first opening is on the options pane: down to Retr. Dial, up from 1 to 3
after 0.5 expect screen 21 2 "Number:"
key Down
key Down
key Down
key Down
key PgUp
key PgUp
after 0.2 expect screen 5 76 "3"
# no log yet: TAB goes from the options straight to the dial pane
key Tab
after 0.2 expect screen 23 23 "F4-Edit & Dial"
key F4
after 0.2 type "0123456"
key Enter
after 0.2 expect screen 21 9 "0123456 "
# the line let go, then seized 21 ticks later for the dial-tone wait (RTS alone)
after 1.3 expect port 3FC 02
after 20 expect dialled "0123456" 1
# each attempt: about 18 s from the seize to the busy decision, 1.2 s let go
after 40 expect dialled "0123456" 3
after 20 expect dialled "0123456" 3
expect port 3FC 08
# a number through the branch exchange; the window is still open on the dial pane
key F4
after 0.2 type "9W5"
key Enter
after 20 expect dialled "95" 4
key F10
after 0.2 expect port 3FC 08
key Esc
after 0.5 expect screen 0 0 "C:\>ZIB 1"
