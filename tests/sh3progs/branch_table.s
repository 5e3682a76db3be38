! Self-checking table of branches and delay slots, TRAPA and RTE.  Each case
! leaves its result in r2.
        .include "table_frame.inc"
        table_start

        ! BRA runs its delay slot and skips what follows it.
        mov     #1, r2
        bra     1f
        add     #1, r2
        add     #10, r2
1:      expect  2

        ! BT taken has no delay slot.
        sett
        mov     #0, r2
        bt      1f
        add     #1, r2
1:      expect  0

        ! BT/S taken runs the slot; BF/S not taken falls through it.
        sett
        mov     #0, r2
        bt/s    1f
        add     #1, r2
        add     #10, r2
1:      bf/s    2f
        add     #2, r2
        add     #4, r2
2:      expect  7

        ! BSR and RTS: the subroutine's result, and RTS runs its slot.
        mov     #0, r2
        bsr     sub_add5
        add     #1, r2
        add     #100, r2
        expect  111

        ! JSR through a register, and PR after it.
        mov.l   .Lsub, r3
        mov     #0, r2
        jsr     @r3
        nop
9:      sts     pr, r5
        mov.l   .Lret, r0
        mov.l   .Lam, r6
        and     r6, r5          ! the code runs from 0xA0000000 up
        cmp/eq  r0, r5
        movt    r4
        add     r4, r2
        bra     8f
        nop
        .align  2
.Lsub:  .long   sub_add5
.Lret:  .long   9b
.Lam:   .long   0x1FFFFFFF
8:      expect  11

        ! BRAF: the target is the address after the slot plus Rm.
        mov     #0, r2
        mov     #6, r3
        braf    r3
        add     #1, r2
        add     #10, r2
        add     #20, r2
        add     #30, r2
        add     #40, r2
        expect  41

        ! Loop with DT and BF/S: sum 1..10.
        mov     #10, r3
        mov     #0, r2
1:      add     r3, r2
        dt      r3
        bf/s    1b
        nop
        expect  55

        ! A PC-relative load in a delay slot reads relative to the branch
        ! target (this core's rule): MOV.W @(2,PC),R2 with PC at the target.
        mov     #0, r2
        bra     1f
        .word   0x9201
1:      bra     2f
        nop
        .short  0x1234
2:      expect  0x1234

        ! TRAPA from bank 0: the handler runs in bank 1 and reads TRA; RTE's
        ! slot runs with bank 0 live again.
        mov.l   .Lvbr, r0
        ldc     r0, vbr
        mov.l   .Lsr_bank0, r0
        ldc     r0, sr
        mov     #0x40, r1
        mov     #0, r2
        trapa   #5
        add     r9, r2
        add     #1, r2
        expect  0x56

        table_end

        .align  2
.Lvbr:  .long   vectors
.Lsr_bank0:
        .long   0x400000F0

sub_add5:
        add     #5, r2
        rts
        add     #5, r2

        ! VBR + 0x100: the TRAPA entry.  r9 = 0x10 + TRA / 4; the slot copies
        ! bank 0's r1.
        .align  8
vectors:
        .space  0x100
        mov.l   .Ltra, r1
        mov.l   @r1, r1
        shlr2   r1
        add     #0x10, r1
        mov     r1, r9
        rte
        mov     r1, r2
        .align  2
.Ltra:  .long   0xFFFFFFD0
        .section .note.GNU-stack,"",@progbits
