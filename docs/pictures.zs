# The pictures of the README: ZIB's banner at the prompt, the trace of an incoming call that ZIB
# seizes by itself, asks for the number and logs, and the colour setup. Run from the repository:
#   build/dev/zib run docs/pictures.zs
at 1 type "ZIB 1"
key Enter
after 1 picture banner.png
after 1 call 2334567 category 1 start request
after 12 trace-picture incoming-call.png 2.8 5.8
# Show Wind. is on, so the logged call has opened ZIB's window over the prompt; Esc closes it.
after 1 picture window.png
key Esc
after 0.5 type "ZIB S"
key Enter
after 0.5 picture colour-setup.png
key Esc
