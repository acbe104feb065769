# Characters outside ASCII typed into the phone book: each goes in as a PC keyboard enters it, Alt
# held and its code page 437 code on the keypad, so the book holds "Zürich" with 81h for the "ü", as
# the terminal types it too.
at 1 type "ZIB 1"
key Enter
after 1 key Ctrl+Alt+K
# No log yet: TAB goes on from the options to the dial pane, then to the book, on the Name row.
after 0.3 key Tab Tab
after 0.2 expect screen 23 23 "F3-Dial F4-Edit F7-Search <INS>-Add PgUp/Dn-Next"
key F4
type "Zürich, Hauptstraße 5"
key Enter
after 1 expect screen 3 9 "Zürich, Hauptstraße 5"
expect file C:\ZIB\NOTEBOOK.DBF bytes 346 "5A 81 72 69 63 68 2C 20 48 61 75 70 74 73 74 72 61 E1 65 20 35"
key Esc
