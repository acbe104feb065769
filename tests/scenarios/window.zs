# ZIB's window over the DOS prompt: Ctrl+Alt+K opens it, PgDn switches Sound off, TAB goes to the
# dial pane, Esc puts the prompt back with its cursor, and the settings are kept in config.zib.
at 1 type "ZIB 1"
key Enter
after 1 key Ctrl+Alt+K
after 0.2 expect screen 0 0 "┌─"
expect screen 0 66 "v0.04"
expect screen 1 62 "Sound     :  ON"
expect screen 12 26 "File not found"
expect screen 21 2 "Number:"
expect screen 23 2 "F10-Reset TAB-Select PgUp/Dn-Change"
expect file C:\ZIB\TEMPOR.TMP size 4000
# the bar on Sound, in the Cursor colour; the help line in the Help colour
expect attribute 1 73 30 5
expect attribute 23 2 1F 70
key PgDn
after 0.1 expect screen 1 74 "OFF"
# keypad digits with NumLock on are no keys of the pane: Sound stays off
key NumLock Pad3 NumLock
key Tab
after 0.1 expect screen 23 23 "F4-Edit & Dial"
expect attribute 21 9 30 21
expect attribute 1 73 1F 5
key Esc
after 0.5 expect screen 0 0 "C:\>ZIB 1"
expect screen 10 0 "C:\>"
expect file C:\ZIB\TEMPOR.TMP missing
expect file C:\ZIB\CONFIG.ZIB bytes 0 "1F 1E 30 1F 1F 0E 01 02"
# the cursor is back after the prompt: what is typed lands there
type "ver"
after 0.2 expect screen 10 0 "C:\>ver"
