# F10 ends a dial, and a call that rings afterwards is still seen and logged. The handset is taken
# up in the pause after the last digit, while ZIB reads no modem status: the DCD change leaves the
# serial port's interrupt request standing until ZIB reads the status again, which the end of
# the dial does.
number 21 ringback answer 1
at 1 type "ZIB 1"
key Enter
after 1 key Ctrl+Alt+K
after 0.5 key Tab
after 0.2 key F4
after 0.2 type "21"
key Enter
# 6.5 s on: the watch's 0Ah after the last make; the watch listens from 7.7 s
after 7.0 handset lift
after 0.3 key F10
after 0.2 expect port 3FC 08
expect dialled "21" 1
after 2 handset replace
after 3 call 7654391
# the call record waits while the window is open
after 10 key Esc
after 2 expect file C:\ZIB\ZIB.LOG size 68
expect file C:\ZIB\ZIB.LOG bytes 20 "37 36 35 34 33 39 31"
