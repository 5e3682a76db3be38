! A longword written over IRR0 and IRR1 reaches the unused bytes after each.
        .include "frame.inc"
        fatal_start
        mov.l   r0,@r1
        fatal_end 0xA4000004
