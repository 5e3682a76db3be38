! About a second of frames (26,000,000 turns of DT and BF, 4 cycles each),
! then a longword written over TOCR and TSTR: the stop comes in a game that
! has played.
        .include "frame.inc"
        fatal_start
        mov.l   .Lloops,r2
3:      dt      r2
        bf      3b
        mov.l   r0,@r1
        fatal_end 0xFFFFFE90
.Lloops:        .long   26000000
