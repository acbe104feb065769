# The window on a monochrome machine, as a green-screen monitor shows it: the picture in the
# README's section on pictures. Run from the repository:
#   build/dev/zib run docs/pictures-mono.zs
monochrome on
phosphor green
at 1 type "ZIB 1"
key Enter
after 1 call 2334567 category 1 start request
# Show Wind. is on, so the logged call opens ZIB's window over the prompt.
after 13 picture window-mono.png
