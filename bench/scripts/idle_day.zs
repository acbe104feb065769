# An idle day: the PC boots, installs ZIB and waits at the prompt for 24 virtual hours, every tick
# through ZIB's timer hook and every idle call through its idle hook. Then the date has moved on to
# the next day and Ctrl+Alt+K still opens ZIB's window. scripts/bench-performance times the whole
# process, boot included.
autoexec "ZIB 1"
at 86400 type "DATE"
key Enter
after 1 expect screen 11 0 "Current date is Fri 08-19-1994"
key Enter
key Ctrl+Alt+K
after 1 expect screen 0 66 "v0.04"
