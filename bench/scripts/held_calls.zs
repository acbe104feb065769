# 100 incoming calls, one every 80 s, with ZIB's default settings (no config.zib: Sound, Filter,
# Show Wind. and Autolift on). Each call is seized by Autolift, received and logged; the window
# it opens waits for a key until the hold's time-out (1200 ticks) closes it. Each call checks
# that its number was logged, that the window was still open 60 s after the ring (the hold went
# on) and that the line was let go and the window closed by 78 s; then the caller hangs up.
# scripts/bench-performance times the whole process, boot included.
autoexec "ZIB 1"
at 3 call 2334500
after 20 expect file C:\ZIB\ZIB.LOG size 68
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 83 call 2334501
after 20 expect file C:\ZIB\ZIB.LOG size 136
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 163 call 2334502
after 20 expect file C:\ZIB\ZIB.LOG size 204
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 243 call 2334503
after 20 expect file C:\ZIB\ZIB.LOG size 272
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 323 call 2334504
after 20 expect file C:\ZIB\ZIB.LOG size 340
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 403 call 2334505
after 20 expect file C:\ZIB\ZIB.LOG size 408
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 483 call 2334506
after 20 expect file C:\ZIB\ZIB.LOG size 476
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 563 call 2334507
after 20 expect file C:\ZIB\ZIB.LOG size 544
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 643 call 2334508
after 20 expect file C:\ZIB\ZIB.LOG size 612
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 723 call 2334509
after 20 expect file C:\ZIB\ZIB.LOG size 680
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 803 call 2334510
after 20 expect file C:\ZIB\ZIB.LOG size 748
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 883 call 2334511
after 20 expect file C:\ZIB\ZIB.LOG size 816
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 963 call 2334512
after 20 expect file C:\ZIB\ZIB.LOG size 884
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1043 call 2334513
after 20 expect file C:\ZIB\ZIB.LOG size 952
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1123 call 2334514
after 20 expect file C:\ZIB\ZIB.LOG size 1020
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1203 call 2334515
after 20 expect file C:\ZIB\ZIB.LOG size 1088
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1283 call 2334516
after 20 expect file C:\ZIB\ZIB.LOG size 1156
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1363 call 2334517
after 20 expect file C:\ZIB\ZIB.LOG size 1224
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1443 call 2334518
after 20 expect file C:\ZIB\ZIB.LOG size 1292
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1523 call 2334519
after 20 expect file C:\ZIB\ZIB.LOG size 1360
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1603 call 2334520
after 20 expect file C:\ZIB\ZIB.LOG size 1428
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1683 call 2334521
after 20 expect file C:\ZIB\ZIB.LOG size 1496
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1763 call 2334522
after 20 expect file C:\ZIB\ZIB.LOG size 1564
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1843 call 2334523
after 20 expect file C:\ZIB\ZIB.LOG size 1632
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 1923 call 2334524
after 20 expect file C:\ZIB\ZIB.LOG size 1700
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2003 call 2334525
after 20 expect file C:\ZIB\ZIB.LOG size 1768
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2083 call 2334526
after 20 expect file C:\ZIB\ZIB.LOG size 1836
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2163 call 2334527
after 20 expect file C:\ZIB\ZIB.LOG size 1904
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2243 call 2334528
after 20 expect file C:\ZIB\ZIB.LOG size 1972
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2323 call 2334529
after 20 expect file C:\ZIB\ZIB.LOG size 2040
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2403 call 2334530
after 20 expect file C:\ZIB\ZIB.LOG size 2108
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2483 call 2334531
after 20 expect file C:\ZIB\ZIB.LOG size 2176
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2563 call 2334532
after 20 expect file C:\ZIB\ZIB.LOG size 2244
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2643 call 2334533
after 20 expect file C:\ZIB\ZIB.LOG size 2312
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2723 call 2334534
after 20 expect file C:\ZIB\ZIB.LOG size 2380
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2803 call 2334535
after 20 expect file C:\ZIB\ZIB.LOG size 2448
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2883 call 2334536
after 20 expect file C:\ZIB\ZIB.LOG size 2516
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 2963 call 2334537
after 20 expect file C:\ZIB\ZIB.LOG size 2584
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3043 call 2334538
after 20 expect file C:\ZIB\ZIB.LOG size 2652
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3123 call 2334539
after 20 expect file C:\ZIB\ZIB.LOG size 2720
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3203 call 2334540
after 20 expect file C:\ZIB\ZIB.LOG size 2788
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3283 call 2334541
after 20 expect file C:\ZIB\ZIB.LOG size 2856
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3363 call 2334542
after 20 expect file C:\ZIB\ZIB.LOG size 2924
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3443 call 2334543
after 20 expect file C:\ZIB\ZIB.LOG size 2992
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3523 call 2334544
after 20 expect file C:\ZIB\ZIB.LOG size 3060
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3603 call 2334545
after 20 expect file C:\ZIB\ZIB.LOG size 3128
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3683 call 2334546
after 20 expect file C:\ZIB\ZIB.LOG size 3196
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3763 call 2334547
after 20 expect file C:\ZIB\ZIB.LOG size 3264
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3843 call 2334548
after 20 expect file C:\ZIB\ZIB.LOG size 3332
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 3923 call 2334549
after 20 expect file C:\ZIB\ZIB.LOG size 3400
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4003 call 2334550
after 20 expect file C:\ZIB\ZIB.LOG size 3468
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4083 call 2334551
after 20 expect file C:\ZIB\ZIB.LOG size 3536
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4163 call 2334552
after 20 expect file C:\ZIB\ZIB.LOG size 3604
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4243 call 2334553
after 20 expect file C:\ZIB\ZIB.LOG size 3672
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4323 call 2334554
after 20 expect file C:\ZIB\ZIB.LOG size 3740
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4403 call 2334555
after 20 expect file C:\ZIB\ZIB.LOG size 3808
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4483 call 2334556
after 20 expect file C:\ZIB\ZIB.LOG size 3876
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4563 call 2334557
after 20 expect file C:\ZIB\ZIB.LOG size 3944
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4643 call 2334558
after 20 expect file C:\ZIB\ZIB.LOG size 4012
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4723 call 2334559
after 20 expect file C:\ZIB\ZIB.LOG size 4080
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4803 call 2334560
after 20 expect file C:\ZIB\ZIB.LOG size 4148
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4883 call 2334561
after 20 expect file C:\ZIB\ZIB.LOG size 4216
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 4963 call 2334562
after 20 expect file C:\ZIB\ZIB.LOG size 4284
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5043 call 2334563
after 20 expect file C:\ZIB\ZIB.LOG size 4352
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5123 call 2334564
after 20 expect file C:\ZIB\ZIB.LOG size 4420
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5203 call 2334565
after 20 expect file C:\ZIB\ZIB.LOG size 4488
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5283 call 2334566
after 20 expect file C:\ZIB\ZIB.LOG size 4556
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5363 call 2334567
after 20 expect file C:\ZIB\ZIB.LOG size 4624
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5443 call 2334568
after 20 expect file C:\ZIB\ZIB.LOG size 4692
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5523 call 2334569
after 20 expect file C:\ZIB\ZIB.LOG size 4760
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5603 call 2334570
after 20 expect file C:\ZIB\ZIB.LOG size 4828
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5683 call 2334571
after 20 expect file C:\ZIB\ZIB.LOG size 4896
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5763 call 2334572
after 20 expect file C:\ZIB\ZIB.LOG size 4964
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5843 call 2334573
after 20 expect file C:\ZIB\ZIB.LOG size 5032
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 5923 call 2334574
after 20 expect file C:\ZIB\ZIB.LOG size 5100
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6003 call 2334575
after 20 expect file C:\ZIB\ZIB.LOG size 5168
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6083 call 2334576
after 20 expect file C:\ZIB\ZIB.LOG size 5236
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6163 call 2334577
after 20 expect file C:\ZIB\ZIB.LOG size 5304
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6243 call 2334578
after 20 expect file C:\ZIB\ZIB.LOG size 5372
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6323 call 2334579
after 20 expect file C:\ZIB\ZIB.LOG size 5440
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6403 call 2334580
after 20 expect file C:\ZIB\ZIB.LOG size 5508
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6483 call 2334581
after 20 expect file C:\ZIB\ZIB.LOG size 5576
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6563 call 2334582
after 20 expect file C:\ZIB\ZIB.LOG size 5644
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6643 call 2334583
after 20 expect file C:\ZIB\ZIB.LOG size 5712
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6723 call 2334584
after 20 expect file C:\ZIB\ZIB.LOG size 5780
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6803 call 2334585
after 20 expect file C:\ZIB\ZIB.LOG size 5848
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6883 call 2334586
after 20 expect file C:\ZIB\ZIB.LOG size 5916
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 6963 call 2334587
after 20 expect file C:\ZIB\ZIB.LOG size 5984
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7043 call 2334588
after 20 expect file C:\ZIB\ZIB.LOG size 6052
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7123 call 2334589
after 20 expect file C:\ZIB\ZIB.LOG size 6120
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7203 call 2334590
after 20 expect file C:\ZIB\ZIB.LOG size 6188
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7283 call 2334591
after 20 expect file C:\ZIB\ZIB.LOG size 6256
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7363 call 2334592
after 20 expect file C:\ZIB\ZIB.LOG size 6324
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7443 call 2334593
after 20 expect file C:\ZIB\ZIB.LOG size 6392
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7523 call 2334594
after 20 expect file C:\ZIB\ZIB.LOG size 6460
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7603 call 2334595
after 20 expect file C:\ZIB\ZIB.LOG size 6528
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7683 call 2334596
after 20 expect file C:\ZIB\ZIB.LOG size 6596
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7763 call 2334597
after 20 expect file C:\ZIB\ZIB.LOG size 6664
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7843 call 2334598
after 20 expect file C:\ZIB\ZIB.LOG size 6732
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
at 7923 call 2334599
after 20 expect file C:\ZIB\ZIB.LOG size 6800
after 40 expect screen 0 66 "v0.04"
after 18 expect port 3FC 08
expect file C:\ZIB\TEMPOR.TMP missing
hangup
expect file C:\ZIB\ZIB.LOG bytes 20 "32 33 33 34 35 30 30"
expect file C:\ZIB\ZIB.LOG bytes 6752 "32 33 33 34 35 39 39"
