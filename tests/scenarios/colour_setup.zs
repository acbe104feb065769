# The colour setup from the prompt: ZIB S in ZIB's directory, the Text colour changed from 1Fh
# (bright white on blue) to 01h (blue on black), Esc; then ZIB 1 from the same directory, and the
# window shows its values and fields in the new Text colour.
at 1 type "CD \ZIB"
key Enter
after 0.5 type "ZIB S"
key Enter
after 0.5 expect screen 4 40 "╔═════════Color setup════════╗"
expect screen 6 42 "Item    : <Text>"
expect screen 8 42 "F.Ground:◘◘◘◘◘◘◘◘◘◘◘◘◘◘◘◘<"
expect screen 7 66 "↓"
expect screen 10 52 "↑"
# Created at once, empty until Esc
expect file C:\ZIB\CONFIG.ZIB size 0

# The foreground from 15 to 0 to 1, then the background row and from 1 to 0: the arrows follow
key Right
key Right
key Up
key Left
after 0.1 expect screen 7 52 "↓"
expect screen 10 51 "↑"
expect screen 9 42 "B.Ground:••••••••••••••••<"
key Esc
after 0.5 expect file C:\ZIB\CONFIG.ZIB bytes 0 "01 1E 30 1F 1F 0F 01 02"
expect screen 1 0 "C:\\ZIB>"

# Installed afterwards from the same directory; the window reads config.zib as it opens
type "ZIB 1"
key Enter
after 1 expect screen 3 0 "╔═══════════════════════╗"
key Ctrl+Alt+K
after 0.5 expect screen 1 62 "Sound     :  ON"
# The option values below the bar, and the default book's NAME, in the Text colour
expect attribute 2 74 01 3
expect attribute 6 76 01
expect screen 3 25 "Record not FOUND"
expect attribute 3 25 01 16
# The other colours as they were: the bar, a label, the frame, the log's message
expect attribute 1 73 30 5
expect attribute 1 62 1E 11
expect attribute 0 0 1F
expect attribute 12 26 1E 14
key Esc
after 0.5 expect screen 11 0 "C:\ZIB>"
expect file C:\ZIB\CONFIG.ZIB bytes 0 "01 1E 30 1F 1F 0F 01 02"
