! Start-up for the C test programs.  Reset enters at ROM offset 0 with r15
! from the longword at 4; this copies .data to RAM, clears .bss, sets FPSCR
! to the mode the compiler expects (double precision by default, round to
! nearest), calls prog_main and sleeps with its result in r0.
        .section .vectors,"ax"
        .global _start
_start:
        bra     1f
        nop
        .long   0x0C7FFFF0              ! initial stack pointer
1:      mov.l   .Ldata_load,r1
        mov.l   .Ldata_start,r2
        mov.l   .Ldata_end,r3
2:      cmp/hs  r3,r2
        bt      3f
        mov.l   @r1+,r0
        mov.l   r0,@r2
        bra     2b
        add     #4,r2
3:      mov.l   .Lbss_start,r2
        mov.l   .Lbss_end,r3
        mov     #0,r0
4:      cmp/hs  r3,r2
        bt      5f
        mov.l   r0,@r2
        bra     4b
        add     #4,r2
5:      mov.l   .Lfpscr,r1
        .word   0x416A                  ! lds r1,fpscr (spelt out: the sh3 assembler lacks it)
        mov.l   .Lmain,r1
        jsr     @r1
        nop
6:      sleep
        bra     6b
        nop
        .align 2
.Ldata_load:    .long   __data_load
.Ldata_start:   .long   __data_start
.Ldata_end:     .long   __data_end
.Lbss_start:    .long   __bss_start
.Lbss_end:      .long   __bss_end
.Lfpscr:        .long   0x00080000
.Lmain:         .long   prog_main
        .section .note.GNU-stack,"",@progbits
