# An XT with a monochrome adapter: ZIB's window is drawn at B000h and shown, and Esc gives the
# prompt back in the card's one mode.
machine XT
monochrome
at 1 type "ZIB 1"
key Enter
after 2 key Ctrl+Alt+K
after 0.3 expect screen 0 66 "v0.04"
expect screen 1 62 "Sound     :  ON"
# The bar, black on cyan by default, in reverse video: the MDA shows no colours.
expect attribute 1 73 70 5
expect attribute 1 62 0F 11
key Esc
after 0.5 expect screen 0 0 "C:\>ZIB 1"
expect file C:\ZIB\TEMPOR.TMP missing
