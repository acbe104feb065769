at 0.5 type "dir"
key Enter
after 1 expect screen 0 0 "C:\\>"
