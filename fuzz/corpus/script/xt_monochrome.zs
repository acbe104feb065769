machine XT
monochrome

at 0.3 expect screen 0 0 "C:\>"
expect port 21 FC
type "busy 2"
key Enter
after 1 expect screen 1 0 "    "
at 3.5 expect screen 2 0 "C:\>"
type "type \zib\zib.exe"
key Enter
after 0.5 expect screen 3 0 "ZIB: the code"
expect file C:\ZIB\ZIB.EXE bytes 0 "5A 49 42 3A"
expect file c:\zib\notebook.dbf missing
