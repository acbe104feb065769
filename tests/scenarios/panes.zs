# Three calls logged; in the window a logged number goes into the phone book from the log pane and
# gets its name in the book pane; the same caller's next call is logged with that name and opens
# the window on the caller's record.
at 1 type "ZIB 1"
key Enter

# Each call: ZIB seizes it (Autolift), logs it and, with Show Wind. on, opens the window; the
# handset lifted and put back ends the hold, Esc closes the window.
after 2 call 2334567 start request
after 12 expect file C:\ZIB\ZIB.LOG size 68
handset lift
after 1 handset replace
hangup
key Esc
after 10 call 5552227 start request
after 12 expect file C:\ZIB\ZIB.LOG size 136
handset lift
after 1 handset replace
hangup
key Esc
after 10 call 1234567 start request
after 12 expect file C:\ZIB\ZIB.LOG size 204
expect file C:\ZIB\ZIB.LOG bytes 20 "32 33 33 34 35 36 37"
handset lift
after 1 handset replace
hangup
key Esc

# The window over the prompt: TAB from the options to the log, whose three entries show from row 8
after 1 key Ctrl+Alt+K
after 0.5 key Tab
after 0.2 expect screen 8 22 "2334567"
expect screen 10 22 "1234567"
expect attribute 8 1 30 78
# Ins on the first entry: not in the book, so it becomes a new record, shown at once
key Ins
after 0.2 expect screen 1 9 "2334567        "
expect file C:\ZIB\NOTEBOOK.DBF size 792
# TAB to the dial pane, TAB to the book: the bar on the Name row
key Tab
after 0.2 key Tab
after 0.2 expect attribute 3 9 30 50
key F4
type "Alice Example"
key Enter
after 0.2 expect screen 3 9 "Alice Example"
key Esc
after 0.5 expect screen 0 0 "C:\>ZIB 1"
expect file C:\ZIB\NOTEBOOK.DBF bytes 581 "41 6C 69 63 65 20 45 78 61 6D 70 6C 65 20"
expect file C:\ZIB\TEMPOR.TMP missing

# The fourth call, from the same number: logged with the name, and the window it opens shows the
# caller's record.
after 5 call 2334567 start request
after 12 expect file C:\ZIB\ZIB.LOG size 272
expect file C:\ZIB\ZIB.LOG bytes 224 "32 33 33 34 35 36 37 20 41 6C 69 63 65 20 45 78 61 6D 70 6C 65 20"
expect screen 3 9 "Alice Example"
expect screen 1 9 "2334567"
handset lift
after 1 handset replace
hangup
key Esc
after 0.5 expect screen 0 0 "C:\>ZIB 1"
