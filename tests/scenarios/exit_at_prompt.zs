# EXIT at the prompt: the PC's primary shell ignores it, so the prompt stays, and a call after it is
# logged and opens ZIB's window, which shows the call and closes on Esc.
date 1994-08-18
time 09:00:00
at 1 type "ZIB 1"
key Enter
after 1 type "exit"
key Enter
after 0.5 expect screen 10 0 "C:\>exit"
expect screen 12 0 "C:\>"
after 1 call 2334567 category 1 start request
after 12 expect file C:\ZIB\ZIB.LOG size 68
expect screen 0 66 "v0.04"
expect screen 8 2 " 18-Aug-94 09:00:04 2334567"
key Esc
after 0.5 expect screen 0 0 "C:\>ZIB 1"
expect screen 12 0 "C:\>"
expect file C:\ZIB\TEMPOR.TMP missing
type "ver"
key Enter
after 0.5 expect screen 14 0 "DOS Version 3.30"
