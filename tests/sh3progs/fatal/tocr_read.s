! A longword read of TOCR and TSTR takes in the unused bytes between them.
        .include "frame.inc"
        fatal_start
        mov.l   @r1,r0
        fatal_end 0xFFFFFE90
