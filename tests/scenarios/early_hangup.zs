# A caller hangs up 0.6 s into a call that ZIB seized by itself; the set beside ZIB is lifted and
# replaced. The next call, clean, is logged with its number: its reception took longer than usual,
# and the run of its completing C began inside the frame budget and ended beyond it.
at 1 type "ZIB 1"
key Enter
at 5 call 1112223 start answer
at 5.6 hangup
at 7.5 handset lift
after 1 handset replace
# the window that the logged call opened (Show Wind. is on) is closed
after 0.5 key Esc
after 10 call 7654321
after 15 expect file C:\ZIB\ZIB.LOG size 136
expect file C:\ZIB\ZIB.LOG bytes 20 "55 6E 6B 6E 6F 77 6E"
expect file C:\ZIB\ZIB.LOG bytes 88 "37 36 35 34 33 32 31"
