date 1994-08-18
time 09:00:00
autoexec "cd \zib"

at 0.5 expect screen 0 0 "C:\>cd \zib"
expect screen 2 0 "C:\ZIB>"

type "ver"
key Enter
after 0.5 expect screen 4 0 "DOS Version 3.30"
expect screen 6 0 "C:\ZIB>"

type "dit"
key Backspace Backspace
type "ir"
key Enter
after 0.5 expect screen 9 1 "Directory of  C:\ZIB"
expect screen 11 0 "ZIB      EXE        64  8-18-94   9:00a"
expect screen 12 0 "        1 File(s)"
type "nonsense"
key Esc
type "type zib.exe"
key Enter
after 0.5 expect screen 14 0 "C:\ZIB>nonsense\\"
expect screen 15 0 "type zib.exe"
expect screen 16 0 "ZIB: the code of this program is built into the simulated PC."
expect file C:\ZIB\ZIB.EXE size 64

type "cls"
key Enter
after 0.5 expect screen 0 0 "C:\ZIB>"
expect screen 1 0 "       "
screen
