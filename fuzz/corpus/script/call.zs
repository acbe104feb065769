line-seed 3
at 0.5 call 2334567 rings 2 ring-on 0.5 ring-off 1
number 5 busy on 0.44 off 0.44
after 4 handset lift
after 1 expect dialled "" 0
