# ZIB installed from the prompt: the banner, the default phone book, the serial port armed.
at 1 type "ZIB 1"
key Enter
after 1 expect screen 2 0 "╔═══════════════════════╗"
expect screen 3 0 "║  Control MEQ System   ║"
expect screen 4 0 "║       Ver.0.04        ║"
expect screen 5 0 "║       18.08.94        ║"
expect screen 6 0 "║  Press <Ctrl+Alt+K>   ║"
expect screen 7 0 "║  for MEQ activation   ║"
expect screen 8 0 "╚═══════════════════════╝"
expect screen 10 0 "C:\\>"
expect file C:\ZIB\NOTEBOOK.DBF size 557
expect file C:\ZIB\NOTEBOOK.DBF bytes 362 "52 65 63 6F 72 64 20 6E 6F 74 20 46 4F 55 4E 44"
expect file C:\ZIB\CONFIG.ZIB missing
# OUT2 on with DTR and RTS off; the modem-status interrupt enabled
expect port 3FC 08
expect port 3F9 08

# The command tail as typed: blanks alone are no port number, so ZIB shows its usage and stays out;
# a Tab after the name still ends it.
type "cls"
key Enter
after 0.5 type "ZIB   "
key Enter
after 1 expect screen 1 0 "Run color setup: ZIB S"
expect screen 2 0 "Set port number: ZIB <n>"
type "ZIB"
key Tab
type "2"
key Enter
after 1 expect screen 8 0 "║  Control MEQ System   ║"
expect port 2FC 08
