at 1 type "ZIB 1"
key Enter
after 1 call 2334567 category 1 start request
after 12 expect file C:\ZIB\ZIB.LOG size 68
expect screen 0 66 "v0.04"
expect port 3FC 09
after 40 expect screen 0 66 "v0.04"
after 30 expect port 3FC 08
expect screen 0 0 "C:\>ZIB 1"
expect file C:\ZIB\TEMPOR.TMP missing
