! A longword written over TOCR and TSTR reaches the unused bytes between them.
        .include "frame.inc"
        fatal_start
        mov.l   r0,@r1
        fatal_end 0xFFFFFE90
