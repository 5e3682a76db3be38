! Timer interrupts taken in the middle of a loop that stores to RAM: the
! translated run must take every interrupt at the same instruction as the
! interpreter.  TMU0 underflows every 100 ticks; the handler counts in RAM
! and the loop ends after 50 interrupts, then the CPU sleeps with BL set.
        .section .vectors,"ax"
        .global _start
_start:
        bra     1f
        nop
        .long   0x0C7FFFF0
1:      mov.l   .Lvbr,r0
        ldc     r0,vbr
        mov.l   .Lipra,r1
        mov.l   .Lipra_val,r0
        mov.w   r0,@r1              ! TMU0 at level 8
        mov.l   .Lperiod,r0
        mov.l   .Ltcor0,r1
        mov.l   r0,@r1
        mov.l   .Ltcnt0,r1
        mov.l   r0,@r1
        mov.l   .Ltcr0,r1
        mov     #0x20,r0
        mov.w   r0,@r1              ! underflow interrupt on, P/4
        mov.l   .Ltstr,r1
        mov     #1,r0
        mov.b   r0,@r1              ! start channel 0
        mov.l   .Lcount,r9
        mov.l   .Lbuf,r10
        mov     #0,r8
        mov.l   .Lsr_open,r0
        ldc     r0,sr               ! mask 0, BL clear
2:      add     #1,r8
        mov.l   r8,@r10
        mov     r8,r3
        shll2   r3
        add     r3,r3
        mov.l   @r9,r0
        cmp/eq  #50,r0
        bf      2b
        mov.l   .Lsr_closed,r0
        ldc     r0,sr
3:      sleep
        bra     3b
        nop
        .align 2
.Lvbr:          .long   0xA0000000
.Lipra:         .long   0xFFFFFEE2
.Lipra_val:     .long   0x00008000
.Lperiod:       .long   100
.Ltcor0:        .long   0xFFFFFE94
.Ltcnt0:        .long   0xFFFFFE98
.Ltcr0:         .long   0xFFFFFE9C
.Ltstr:         .long   0xFFFFFE92
.Lcount:        .long   0x0C000200
.Lbuf:          .long   0x0C000300
.Lsr_open:      .long   0x40000000
.Lsr_closed:    .long   0x500000F0

        .org    0x600
        mov.l   .Lh_tcr0,r1
        mov     #0x20,r0
        mov.w   r0,@r1              ! clear the underflow flag
        mov.l   .Lh_count,r1
        mov.l   @r1,r0
        add     #1,r0
        mov.l   r0,@r1
        rte
        nop
        .align 2
.Lh_tcr0:       .long   0xFFFFFE9C
.Lh_count:      .long   0x0C000200
