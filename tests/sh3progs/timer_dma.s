! Interrupts and DMA as a program sees them: timer channel 0 underflows five
! times, waking the CPU from SLEEP each time (the handler counts in r8 and
! clears UNF); then DMA channel 0 copies 16 bytes from ROM to RAM and the
! program polls for the transfer end.  Checked like the instruction tables.
        .include "table_frame.inc"
        table_start

        mov.l   .Lvbr, r0
        ldc     r0, vbr
        mov.l   .Lipra, r1
        mov.w   .Lc000, r0
        mov.w   r0, @r1                 ! timer channel 0 at level 12
        mov.l   .Ltcor0, r1
        mov.w   .L999, r0
        mov.l   r0, @r1                 ! TCOR0 = 999: 1,000 counts, 16,000 cycles
        mov.l   r0, @(4,r1)             ! TCNT0
        mov     #0x20, r0
        mov.w   r0, @(8,r1)             ! TCR0: divisor 4, UNIE
        mov     #0, r8
        mov.l   .Lsr_open, r0
        ldc     r0, sr                  ! bank 0, mask 0
        mov.l   .Ltstr, r1
        mov     #1, r0
        mov.b   r0, @r1                 ! start channel 0
1:      sleep
        mov     #5, r0
        cmp/hs  r0, r8
        bf      1b
        mov.l   .Ltstr, r1
        mov     #0, r0
        mov.b   r0, @r1                 ! stop it
        mov     r8, r2
        expect  5

        ! DMA channel 0: 4 longwords, both addresses incrementing, auto request.
        mov.l   .Ldmac, r1
        mova    .Lsource, r0
        mov.l   r0, @r1                 ! SAR0
        mov.l   .Ldest, r0
        mov.l   r0, @(4,r1)             ! DAR0
        mov     #4, r0
        mov.l   r0, @(8,r1)             ! DMATCR0
        mov.l   .Ldmaor, r2
        mov     #1, r0
        mov.w   r0, @r2                 ! DMAOR: DME
        mov.w   .Lchcr, r0
        mov.l   r0, @(12,r1)            ! CHCR0 starts the transfer
2:      mov.l   @(12,r1), r0
        tst     #2, r0
        bt      2b                      ! until TE
        mov.l   @(8,r1), r2
        expect  0                       ! DMATCR cleared at the end
        mov.l   .Ldest, r1
        mov.l   @r1+, r2
        mov.l   @r1+, r3
        add     r3, r2
        mov.l   @r1+, r3
        add     r3, r2
        mov.l   @r1+, r3
        add     r3, r2
        expect  0x0A0A0A0A

        table_end

        .align  2
.Lvbr:  .long   vectors
.Lipra: .long   0xFFFFFEE2
.Ltcor0:
        .long   0xFFFFFE94
.Ltstr: .long   0xFFFFFE92
.Lsr_open:
        .long   0x40000000
.Ldmac: .long   0x04000020
.Ldmaor:
        .long   0x04000060
.Ldest: .long   0x0C002000
.Lc000: .short  0xC000
.L999:  .short  999
.Lchcr: .short  0x5414 | 1
        .align  2
.Lsource:
        .long   0x01010101, 0x02020202, 0x03030303, 0x04040404

        ! VBR + 0x600: interrupts.  Bank 1 is live here.
        .align  8
vectors:
        .space  0x600
        mov.l   .Lintevt2, r1
        mov.l   @r1, r0
        mov.w   .L400, r2
        cmp/eq  r0, r2
        bf      1f
        add     #1, r8
        mov.l   .Ltcr0, r1
        mov     #0x20, r0
        mov.w   r0, @r1                 ! clear UNF, keep UNIE
1:      rte
        nop
        .align  2
.Lintevt2:
        .long   0x04000000
.Ltcr0: .long   0xFFFFFE9C
.L400:  .short  0x400
        .section .note.GNU-stack,"",@progbits
