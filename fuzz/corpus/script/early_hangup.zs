at 1 type "ZIB 1"
key Enter
at 5 call 1112223 start answer
at 5.6 hangup
at 7.5 handset lift
after 1 handset replace
after 0.5 key Esc
after 10 call 7654321
after 15 expect file C:\ZIB\ZIB.LOG size 136
expect file C:\ZIB\ZIB.LOG bytes 20 "55 6E 6B 6E 6F 77 6E"
expect file C:\ZIB\ZIB.LOG bytes 88 "37 36 35 34 33 32 31"
