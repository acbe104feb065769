# A call rings on the line with ZIB installed: ZIB seizes it by itself (Autolift), asks for the
# number with its request burst, logs it and holds the line until the handset is lifted.
at 1 type "ZIB 1"
key Enter
# the exchange's delay pinned, where this machine's frames read every symbol of the number
after 2 call 2334567 category 1 start request delay 0.04
after 12 expect file C:\ZIB\ZIB.LOG size 68
expect file C:\ZIB\ZIB.LOG bytes 20 "32 33 33 34 35 36 37"
# held: DTR on, OUT2 on (read 30 ms past the tick, after the 26 ms a burst of the hold lasts)
after 0.03 expect port 3FC 09
handset lift
# DCD high for 10 ticks lets ZIB's hold go; the set keeps the call
after 1 expect port 3FC 08
handset replace
hangup
# Show Wind. is on: the logged call opened the window, which waits at the prompt for a key
expect screen 0 66 "v0.04"
key Esc
after 0.5 expect screen 0 0 "C:\>ZIB 1"
# a second caller, whose number has three equal digits and a category equal to its last digit (its
# delay, too, where this machine's frames read every symbol)
after 10 call 5552227 category 7 start answer snr 30 twist 3 error -1 delay 0.038
after 12 expect file C:\ZIB\ZIB.LOG size 136
expect file C:\ZIB\ZIB.LOG bytes 88 "35 35 35 32 32 32 37"
